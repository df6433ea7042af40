#pragma once
// Names the program looks up: the resource in the executable's resource folder (beside it in
// the build tree, /usr/share/<program> once installed), the settings file in the working
// directory, and the single-instance guard; and the texts that name the program.

#include "res/version.h"

inline constexpr const char* kResourceFile = "main.uir";
inline constexpr const char* kSettingsFile = "settings.cfg";
inline constexpr const char* kInstanceMutexName = "com_torvelik_apps_5170-EV";

inline constexpr const char* kMainPanelTitle = "PRBS Generator VELD_5170-EV         TORVELIK";
inline constexpr const char* kVersionText = "V " VELD_VERSION;
