#pragma once
// Names the program looks up: the resource in the executable's resource folder (beside it in
// the build tree, /usr/share/<program> once installed), the settings file in the working
// directory, and the single-instance guard; and the texts that name the program.

#include "res/version.h"

inline constexpr const char* kResourceFile = "main.uir";
inline constexpr const char* kSettingsFile = "settings.cfg";
inline constexpr const char* kInstanceMutexName = "com_torvelik_apps_5170-EV";
/// The program on the virtual board guards against copies of itself only: a training copy
/// must not keep the program for real boards from starting, nor the other way round.
inline constexpr const char* kSimInstanceMutexName = "com_torvelik_apps_5170-EV.sim";

inline constexpr const char* kMainPanelTitle = "PRBS Generator VELD_5170-EV         TORVELIK";
inline constexpr const char* kVersionText = "V " VELD_VERSION;
