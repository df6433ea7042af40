#pragma once
// Names the program looks up: the resource beside the executable, the settings file in the
// working directory, and the single-instance guard.

inline constexpr const char* kResourceFile = "main.uir";
inline constexpr const char* kSettingsFile = "settings.cfg";
inline constexpr const char* kInstanceMutexName = "com_torvelik_apps_5170-EV";

inline constexpr const char* kMainPanelTitle = "PRBS Generator VELD_5170-EV         TORVELIK";
inline constexpr const char* kVersionText = "V 1.0.0";
