# Compiler options shared by every target of the project, applied per target.
include_guard(GLOBAL)

option(VELD_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VELD_WERROR "Treat warnings as errors" OFF)

add_library(veld_options INTERFACE)
target_compile_features(veld_options INTERFACE cxx_std_20)
target_compile_options(veld_options INTERFACE -Wall -Wextra -Wpedantic)
if(VELD_WERROR)
    target_compile_options(veld_options INTERFACE -Werror)
endif()
# Fuzz builds instrument every library for coverage; the fuzz targets add the driver.
if(VELD_BUILD_FUZZERS)
    target_compile_options(veld_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(VELD_SANITIZE)
    target_compile_options(veld_options INTERFACE -fsanitize=address,undefined
                                                  -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(veld_options INTERFACE -fsanitize=address,undefined)
endif()

# The development build (RelWithDebInfo, which the scripts use) carries line tables only:
# enough for backtraces, sanitizer reports and profiles by line, while stepping through locals
# is the Debug build's job. Full debug information made a source that includes Qt take half as
# long again to compile (bench_window.cpp: 6.9 s of CPU at -g, 4.5 s at -g1). GCC and clang
# take the last -g level given, so this one wins over the build type's -g.
target_compile_options(veld_options INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)

# veld_unity_build(TARGET ...): the targets are compiled in batches of up to 8 sources (a
# unity build), for those whose every source parses the same large headers (Qt, toml++,
# libusb), which a batch parses once. Helpers in an unnamed namespace then need names of their
# own across the target's sources. Not on Windows, where a source that includes <windows.h>
# would meet, in one batch, another that declares the D2XX layer's own types.
function(veld_unity_build)
    if(NOT WIN32)
        set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()

# veld_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...] [UNITY])
# One static library per layer folder; include paths are relative to the project root so
# that includes read as "bus/spi.h", "platform/d2xx/d2xx.h". UNITY: see veld_unity_build. A
# library that calls the bridge API without a backend of its own (the link and bus layers)
# stays one object per source, so that a test takes in only the sources it uses.
function(veld_library name)
    cmake_parse_arguments(ARG "UNITY" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC veld_options ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
    if(ARG_UNITY)
        veld_unity_build(${name})
    endif()
endfunction()

# Adds a folder only once it carries a CMakeLists.txt, so a layer can land on its own.
macro(veld_add_subdirectory_if_present dir)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endmacro()

# veld_link_backend(TARGET BACKEND): links the USB bridge backend (veld_sim or
# veld_d2xx_libftdi) into an executable. The layers call FT_* without naming a backend, so the
# backend's archive is taken whole: its place on the link line then does not matter.
function(veld_link_backend target backend)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${backend}>")
endfunction()
