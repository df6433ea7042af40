#pragma once
// Version information of the program file.

#include "res/build_arch.h"
#include "res/version.h"

inline constexpr const char* kProductName = "VELD_5170-EV";
/// Names the processor the file is built for: "x64" in the 64-bit build.
inline constexpr const char* kFileDescription = "VELD_5170-EV (Release " VELD_BUILD_ARCH ")";
inline constexpr const char* kFileVersion = VELD_VERSION ".0";
inline constexpr const char* kProductVersion = VELD_VERSION ".0";
/// The program's one string-table entry.
inline constexpr const char* kStringTableEntry = "VELD_5170-EV";
