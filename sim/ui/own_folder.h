#pragma once
// The training copy's own folder. Started from its menu entry, veld5170-sim runs in the home
// folder, as veld5170 does: both would keep settings.cfg in the same place, and a pattern
// chosen while training would be what the real bench restores next. With --own-folder it
// works in a folder of its own instead, made on first use; started from a shell without it,
// it keeps settings.cfg in the working folder, as veld5170 does.

#include <string>

namespace veld::sim {

/// Name of the training copy's folder in the user's data folder.
inline constexpr const char* kOwnFolderName = "veld5170-sim";

/// @return the training copy's own folder: "veld5170-sim" in @p xdg_data_home when that is an
/// absolute path (a relative one is ignored, as the desktop's base directory rules say), else
/// in @p home/.local/share; "" when @p home is not absolute either. Pure.
[[nodiscard]] std::string own_folder_path(const char* xdg_data_home, const char* home);

/// Makes @p folder, and any folder missing above it, private to the user (mode 0700, as the
/// base directory rules ask), and makes it the working folder.
/// @param[out] error why it failed. @return false when it cannot be made or entered; the
/// working folder is then unchanged.
[[nodiscard]] bool enter_own_folder(const std::string& folder, std::string& error);

}  // namespace veld::sim
