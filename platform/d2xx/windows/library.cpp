/*
 * Loads the D2XX library on the first call to library() and keeps the outcome in one
 * function-local record that library_problem() and reload_library_for_tests() share. try_load
 * loads the module without searching the working directory, then looks up each entry point by name
 * into abi::Entries. If the load fails, or any entry is absent (the module is then freed), a
 * sentence for the user is stored instead. Later calls return the stored entries or null without
 * trying again, until the test reset clears the record.
 */
#include "platform/d2xx/windows/library.h"

#include <string>

#include "platform/files/wide_text.h"

namespace veld::d2xx::windows {
namespace {

struct Loaded {
    // Set at the start of each attempt, so a failed load is remembered and library() never repeats
    // it.
    bool tried = false;
    HMODULE module = nullptr;
    abi::Entries entries{};
    std::string problem;
    std::wstring name = kLibraryName;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

constexpr const char* kAdvice =
    "Install FTDI's D2XX driver (the CDM driver package from FTDI, or through Windows "
    "Update with the board plugged in), then start the program again.";

HMODULE load(const std::wstring& name) {
    // The application's folder and the system's, never the working directory.
    HMODULE m = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (m == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        // A system without the search flags: take the working directory out of the search.
        static_cast<void>(SetDllDirectoryW(L""));
        // After SetDllDirectoryW with an empty string, the working directory is left out of the
        // standard search order for the rest of the process.
        m = LoadLibraryW(name.c_str());
    }
    return m;
}

template <typename T>
bool take(HMODULE m, const char* name, T& entry, std::string& missing) {
    // The library exports plain C functions; the pointer's type is the declared one.
    entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    // Only the first absent name is kept, so the message names one entry even when several are
    // missing; each later take still runs.
    if (entry == nullptr && missing.empty())
        missing = name;
    return entry != nullptr;
}

void try_load(Loaded& l) {
    l.tried = true;
    l.module = load(l.name);
    if (l.module == nullptr) {
        // Read straight after the failed load, before system_message and narrow run and could
        // change the thread's last error.
        const DWORD error = GetLastError();
        std::string why = files::system_message(error);
        if (!why.empty() && why.back() == '.')
            why.pop_back();  // the sentence goes on after it
        l.problem = "FTDI's D2XX driver is not installed: " + files::narrow(l.name) +
                    " cannot be loaded (" + why + "). " + kAdvice;
        return;
    }
    abi::Entries& e = l.entries;
    std::string missing;
    take(l.module, "FT_CreateDeviceInfoList", e.createDeviceInfoList, missing);
    take(l.module, "FT_GetDeviceInfoList", e.getDeviceInfoList, missing);
    take(l.module, "FT_Open", e.open, missing);
    take(l.module, "FT_Close", e.close, missing);
    take(l.module, "FT_CyclePort", e.cyclePort, missing);
    take(l.module, "FT_Read", e.read, missing);
    take(l.module, "FT_Write", e.write, missing);
    take(l.module, "FT_GetQueueStatus", e.getQueueStatus, missing);
    take(l.module, "FT_GetStatus", e.getStatus, missing);
    take(l.module, "FT_Purge", e.purge, missing);
    take(l.module, "FT_ResetDevice", e.resetDevice, missing);
    take(l.module, "FT_SetBaudRate", e.setBaudRate, missing);
    take(l.module, "FT_SetBitMode", e.setBitMode, missing);
    take(l.module, "FT_GetBitMode", e.getBitMode, missing);
    take(l.module, "FT_SetUSBParameters", e.setUSBParameters, missing);
    take(l.module, "FT_SetChars", e.setChars, missing);
    take(l.module, "FT_SetTimeouts", e.setTimeouts, missing);
    take(l.module, "FT_SetLatencyTimer", e.setLatencyTimer, missing);
    take(l.module, "FT_SetFlowControl", e.setFlowControl, missing);
    take(l.module, "FT_SetBreakOff", e.setBreakOff, missing);
    take(l.module, "FT_GetLibraryVersion", e.getLibraryVersion, missing);
    take(l.module, "FT_GetDriverVersion", e.getDriverVersion, missing);
    take(l.module, "FT_GetDeviceInfo", e.getDeviceInfo, missing);
    if (!missing.empty()) {
        l.problem = "FTDI's D2XX driver is too old or damaged: " + files::narrow(l.name) +
                    " has no " + missing + ". " + kAdvice;
        // A half-usable library is not used at all.
        static_cast<void>(FreeLibrary(l.module));
        // Entries already taken stay in l.entries, but library() returns null because it checks
        // only the module.
        l.module = nullptr;
    }
}

}  // namespace

const abi::Entries* library() {
    Loaded& l = loaded();
    if (!l.tried)
        try_load(l);
    return l.module != nullptr ? &l.entries : nullptr;
}

const std::string& library_problem() {
    return loaded().problem;
}

void reload_library_for_tests(const wchar_t* name) {
    Loaded& l = loaded();
    if (l.module != nullptr)
        static_cast<void>(FreeLibrary(l.module));  // tests only; nothing else holds it
    // Assigning a fresh record clears tried, so the next library() call loads again; the name
    // returns to kLibraryName unless another is given.
    l = Loaded{};
    if (name != nullptr)
        l.name = name;
}

}  // namespace veld::d2xx::windows
