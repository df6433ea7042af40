#pragma once
// Every message box the program can show, with its title and its longest text, for the views'
// tests that each is shown whole: the settings at start-up, the bug check, the driver and the
// library. Kept by hand beside the calls of MessagePopup (app/main_program.cpp,
// bus/recovery.cpp, ui/debug_panel.cpp, link/discovery.cpp, link/status.cpp and, on Windows,
// the driver's loader in platform/d2xx/windows/library.cpp).

#include <array>

namespace rte_test {

struct MessageText {
    const char* title;
    const char* text;
};

inline constexpr std::array<MessageText, 9> kMessageTexts{{
    {"Restore Error", "Unable to Restore All Settings.  0 of 1 Restored"},
    {"Restore Error", "Unable to read Restore File"},
    {"Restore Error", "Unable to find Restore File"},
    {"Bug Detected", "writeFtBus Too Many Retries"},
    {"Bug Detected", "Panel supposed to be Paneldebug but isn't\n"},
    {"Error", "Error closing FTDI\n"},
    {"Error", "Error reading library version\n"},
    // The driver's loader says why Windows would not load it, in Windows's words.
    {"Error",
     "FTDI's D2XX driver is not installed: ftd2xx.dll cannot be loaded (The specified module "
     "could not be found). Install FTDI's D2XX driver (the CDM driver package from FTDI, or "
     "through Windows Update with the board plugged in), then start the program again."},
    {"Error",
     "FTDI's D2XX driver is too old or damaged: ftd2xx.dll has no FT_SetUSBParameters. Install "
     "FTDI's D2XX driver (the CDM driver package from FTDI, or through Windows Update with the "
     "board plugged in), then start the program again."},
}};

}  // namespace rte_test
