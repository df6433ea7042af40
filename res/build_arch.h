#pragma once
/* The processor the program is built for, as Windows names it in file descriptions. Plain
   preprocessor text: the resource compiler reads this file too. */

#if defined(__aarch64__) || defined(_M_ARM64)
#define VELD_BUILD_ARCH "ARM64"
#elif defined(__x86_64__) || defined(_M_X64) || defined(_WIN64)
#define VELD_BUILD_ARCH "x64"
#else
#define VELD_BUILD_ARCH "x86"
#endif
