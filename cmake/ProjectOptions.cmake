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

# veld_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# One static library per layer folder; include paths are relative to the project root so
# that includes read as "bus/spi.h", "platform/d2xx/d2xx.h".
function(veld_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC veld_options ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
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
