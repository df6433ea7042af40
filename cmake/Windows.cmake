# The Windows build's dependencies, taken from Debian's packages on the build machine: the
# header-only toml++ and GoogleTest's sources, compiled here with mingw-w64. Qt and libftdi1
# are not used on Windows: the panels are native windows and the bridge is reached through
# FTDI's D2XX driver, loaded at run time.
include_guard(GLOBAL)

# toml++ is used header-only. Its folder is exposed alone (through a link in the build tree),
# never /usr/include itself, whose C library headers would shadow mingw-w64's.
find_path(VELD_TOMLPP_HEADERS toml++/toml.h PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VELD_HOST_HEADERS ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${VELD_HOST_HEADERS})
if(NOT EXISTS ${VELD_HOST_HEADERS}/toml++)
    file(CREATE_LINK ${VELD_TOMLPP_HEADERS}/toml++ ${VELD_HOST_HEADERS}/toml++ SYMBOLIC)
endif()
add_library(PkgConfig::TOMLPP INTERFACE IMPORTED)
target_include_directories(PkgConfig::TOMLPP SYSTEM INTERFACE ${VELD_HOST_HEADERS})
target_compile_definitions(PkgConfig::TOMLPP INTERFACE TOML_HEADER_ONLY=1)

# Windows 10 is the oldest system served (per-monitor DPI awareness v2, high-resolution
# waitable timers); the wide-character API throughout.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE
                        WIN32_LEAN_AND_MEAN NOMINMAX)
# The C and C++ run-times and winpthreads are linked in: a user installs nothing but FTDI's
# driver.
target_link_options(veld_options INTERFACE -static -static-libgcc -static-libstdc++)
# GCC 12 warns of overlapping copies inside std::string's own code when it inlines a
# concatenation at -O2 (GCC bug 105329): a false alarm, not ours to mend.
target_compile_options(veld_options INTERFACE -Wno-restrict)
