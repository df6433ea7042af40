#pragma once
// Version information of the program file.

inline constexpr const char* kProductName = "VELD_5170-EV";
inline constexpr const char* kFileDescription = "VELD_5170-EV (Release x86)";
inline constexpr const char* kFileVersion = "1.0.0.0";
inline constexpr const char* kProductVersion = "1.0.0.0";
/// The program's one string-table entry.
inline constexpr const char* kStringTableEntry = "VELD_5170-EV";
