# What a Windows user downloads: an installer (NSIS: Start-menu entry, uninstaller, an entry
# in the installed programs with version and publisher) and a zip for a portable copy, which
# also carries the virtual board. scripts/windows.sh builds both with CPack.
include_guard(GLOBAL)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME veld5170)
set(CPACK_PACKAGE_VENDOR TORVELIK)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control program of the VELD_5170-EV PRBS-generator board")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "VELD_5170-EV")
set(CPACK_PACKAGE_FILE_NAME veld5170-${PROJECT_VERSION}-windows-x64)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/res/windows/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL program virtual)
set(CPACK_COMPONENT_PROGRAM_DISPLAY_NAME "VELD_5170-EV")
set(CPACK_COMPONENT_PROGRAM_REQUIRED ON)
# The zip holds everything in one folder tree.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# The installer leaves the virtual board out (see the configuration file below).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackWindowsConfig.cmake)

set(CPACK_NSIS_PACKAGE_NAME "VELD_5170-EV ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "VELD_5170-EV")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/res/windows/veld5170.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/res/windows/veld5170.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME veld5170.exe)
set(CPACK_NSIS_CONTACT "TORVELIK")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# The Start-menu entry starts the program in the user's own folder, which the user may write,
# so that settings.cfg is kept there and not in the installation folder. The shell expands
# the variable when the entry is started ($OUTDIR is the shortcut's working folder).
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "  StrCpy $OUTDIR '%USERPROFILE%'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\VELD_5170-EV.lnk' '$INSTDIR\\\\veld5170.exe'
  SetOutPath '$INSTDIR'")
# The uninstaller removes the program's own registry key but leaves the vendor's key above it;
# this runs after that removal and takes the vendor's key too, unless another program of the
# vendor still keeps something there.
set(CPACK_NSIS_DELETE_ICONS_EXTRA "  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\VELD_5170-EV.lnk'
  DeleteRegKey /ifempty SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}'")

include(CPack)
