# Cross-compiles the Windows build (64-bit, POSIX threads) with Debian's mingw-w64.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
# Test executables run through Wine (CMAKE_CROSSCOMPILING_EMULATOR), so CTest and
# gtest_discover_tests work as on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELD_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX-threads flavour: std::thread and std::mutex come from winpthreads, which the
# Win32-threads flavour of GCC 12 lacks.
set(CMAKE_C_COMPILER ${VELD_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELD_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELD_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VELD_WINE NAMES wine64 wine)
if(VELD_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELD_WINE})
endif()
