#include "app/settings.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/settings_reader.h"
#include "platform/rte/rte.h"
#include "ui/core/panel_handles.h"
#include "ui/main_uir.h"

namespace {

// Suffix of the file written before it replaces the settings file.
constexpr const char* kNewFileSuffix = ".new";
constexpr std::size_t kMaxPathLength = 4096;

bool is_ring_value(int value) {
    return value == 0 || value == 1;
}

}  // namespace

int SaveSettings(const char* path) {
    char newPath[kMaxPathLength];
    const int length = std::snprintf(newPath, sizeof newPath, "%s%s", path, kNewFileSuffix);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof newPath)
        return 0;

    std::FILE* file = std::fopen(newPath, "w");
    if (file == nullptr)
        return 0;
    int dataSelect = 0;
    const bool haveValue = GetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, &dataSelect) >= 0;
    bool written = haveValue;
    written = written &&
              std::fprintf(file, "%s %s\n", settings::kHeaderName, settings::kVersionToken) > 0;
    written = written && std::fprintf(file, "%s %d\n", settings::kDataSelectKey, dataSelect) > 0;
    written = written && std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    // filesystem::rename replaces the old file on every system, Windows included.
    std::error_code renamed;
    if (written && closed)
        std::filesystem::rename(newPath, path, renamed);
    if (!written || !closed || renamed) {
        // The old settings stay as they were; the incomplete copy goes.
        static_cast<void>(std::remove(newPath));
        return 0;
    }
    return 1;
}

int RestoreSettings(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return -1;
    const settings::ParsedSettings parsed = settings::parse_settings(file);
    // Reading is done; a close failure of a file opened for reading loses nothing.
    static_cast<void>(std::fclose(file));

    if (parsed.versionObsolete)
        std::printf("settings.cfg file obsolete version\n");
    // A value the ring does not offer is not applied: the ring keeps its value.
    if (!parsed.haveDataSelect || !is_ring_value(parsed.dataSelect))
        return 1;
    if (SetCtrlVal(g_panels.main, PANELMAIN_DATA_SELECT, parsed.dataSelect) < 0)
        return 1;
    return 0;
}
