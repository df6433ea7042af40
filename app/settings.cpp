#include "app/settings.h"

#include <cstdio>
#include <string>

#include "app/settings_reader.h"
#include "platform/files/read_file.h"
#include "platform/files/replace_file.h"
#include "platform/files/system_error.h"
#include "platform/rte/rte.h"
#include "report/report.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

/// The reader needs four tokens; a settings file is a few dozen bytes. Only this much of a
/// larger file is read, so a huge file under the name cannot hold up the start.
constexpr std::size_t kReadLimit = 64 * 1024;

bool is_ring_value(int value) {
    return value == 0 || value == 1;
}

/// A pattern that is not kept would come back wrong at the next start without a word: the
/// operator (or whoever reads the output) learns which file and why.
void report_save_failure(const char* path, int error) {
    const std::string file = veld::files::full_path(path);
    const std::string reason =
        error != 0 ? veld::files::error_text(error) : std::string("no reason given");
    const char* name = file.empty() ? path : file.c_str();
    std::printf("Settings not saved to %s: %s\n", name, reason.c_str());
    std::fflush(stdout);
    DbugFormat("Settings not saved to %s: %s\n", name, reason.c_str());
    DbugOut();
}

}  // namespace

int SaveSettings(const char* path) {
    int dataSelect = 0;
    if (GetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, &dataSelect) < 0)
        return 0;
    char text[160];
    const int length = std::snprintf(text, sizeof text, "%s %s\n%s %d\n", settings::kHeaderName,
                                     settings::kVersionToken, settings::kDataSelectKey, dataSelect);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof text)
        return 0;
    int error = 0;
    const veld::files::SaveOutcome saved = veld::files::replace_file(
        path, std::string_view(text, static_cast<std::size_t>(length)), &error);
    if (saved == veld::files::SaveOutcome::Failed)
        report_save_failure(path, error);
    return saved == veld::files::SaveOutcome::Written ? 1 : 0;
}

int RestoreSettings(const char* path) {
    // A save that a kill cut short left its copy beside the file; no later save takes it away.
    veld::files::remove_unfinished_copies(path);
    const veld::files::ReadResult file =
        veld::files::read_regular_file(path, kReadLimit, veld::files::Overflow::KeepStart);
    if (file.status == veld::files::ReadStatus::Missing)
        return -1;
    if (file.status != veld::files::ReadStatus::Ok)
        return kSettingsUnreadable;
    const settings::ParsedSettings parsed = settings::parse_settings(file.text);

    if (parsed.versionObsolete)
        std::printf("settings.cfg file obsolete version\n");
    // A value the ring does not offer is not applied: the ring keeps its value.
    if (!parsed.haveDataSelect || !is_ring_value(parsed.dataSelect))
        return 1;
    if (SetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, parsed.dataSelect) < 0)
        return 1;
    return 0;
}
