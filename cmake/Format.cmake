# `format` rewrites every C++ file in place; `format-check` fails on any file that is not clean.
include_guard(GLOBAL)
find_program(CLANG_FORMAT_EXE NAMES clang-format clang-format-14)
if(CLANG_FORMAT_EXE)
    # Every source folder of the tree (the README's layer table, plus the tests): a new layer
    # folder is checked as soon as it is listed here.
    set(VELD_FORMAT_GLOBS)
    foreach(folder app ui board bus link report platform sim res tests)
        list(APPEND VELD_FORMAT_GLOBS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
                                      ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    endforeach()
    file(GLOB_RECURSE VELD_FORMAT_FILES CONFIGURE_DEPENDS ${VELD_FORMAT_GLOBS})
    add_custom_target(format COMMAND ${CLANG_FORMAT_EXE} -i ${VELD_FORMAT_FILES}
                      COMMENT "clang-format: rewriting sources")
    add_custom_target(format-check COMMAND ${CLANG_FORMAT_EXE} --dry-run -Werror ${VELD_FORMAT_FILES}
                      COMMENT "clang-format: checking sources")
endif()
