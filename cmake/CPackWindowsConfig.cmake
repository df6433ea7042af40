# Read by CPack for each generator: the installer carries the program only; the zip carries the
# virtual board too, in its own folder.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_COMPONENTS_ALL program)
endif()
