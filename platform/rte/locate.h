#pragma once
// Where the run-time finds its resource file: in the one folder that fits how the program was
// started, never in the working directory (that belongs to the settings file). A program run
// from where it was built keeps its resource beside the executable; an installed one keeps it
// in its own folder under the installed data folder (/usr/share/<program>), since /usr/bin
// holds executables only.

#include <string>
#include <string_view>

namespace veld::rte {

/// @return the directory of the running executable (no trailing slash), or "" if unknown.
std::string executable_dir();
/// @return the executable's file name as the command line gives it ("veld5170" when it gives
/// none), for the start of a message on the standard error.
std::string program_name(char* const argv[]);
/// @return the path of @p name taken from the executable's directory (an absolute path stays
/// as it is), or "" when @p name is empty or the executable's place is unknown.
std::string beside_executable(const std::string& name);

/// The resource folder of the executable at @p exe_path: its own folder under
/// @p install_data_dir, named after the executable, when @p exe_path lies directly in
/// @p install_bin_dir; otherwise the folder @p exe_path lies in. Only that one folder is
/// used, so a stale copy in the other place is never picked up.
/// @return the folder without a trailing slash, or "" when @p exe_path names no file in a
/// folder.
std::string resource_dir_for(std::string_view exe_path, std::string_view install_bin_dir,
                             std::string_view install_data_dir);
/// @return true when the executable at @p exe_path lies directly in @p install_bin_dir: an
/// installed program, as opposed to one run from where it was built.
bool installed_at(std::string_view exe_path, std::string_view install_bin_dir);
/// @return true when the running executable is an installed program (on Linux, in the folder
/// the build installs executables to, /usr/bin for the packages); false where it was built,
/// and on Windows, where the program keeps its files beside itself wherever it lies.
bool runs_installed();
/// @return the path of @p name in the running executable's resource folder (an absolute path
/// stays as it is), or "" when @p name is empty or the executable's place is unknown.
std::string resource_path(const std::string& name);

}  // namespace veld::rte
