# Debian packages, one per install component (see res/CMakeLists.txt): veld5170 for real
# boards and veld5170-sim on the virtual board. scripts/package.sh builds them with CPack, so
# the package version is the project version, the one the program shows.
include_guard(GLOBAL)

set(VELD_PACKAGE_MAINTAINER "VELD_5170-EV maintainers <veld5170@torvelik.invalid>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veld5170)
set(CPACK_PACKAGE_VENDOR TORVELIK)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELD_PACKAGE_MAINTAINER})
# The prefix the programs were built for: an installed program finds its files from it.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL veld5170 veld5170-sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELD_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages, as dpkg-shlibdeps finds them from what the executables link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The panels are laid out for the dialog font's metrics, which Liberation Sans has; a bare
# Debian desktop has only DejaVu Sans, which runs wider. apt adds these to what dpkg-shlibdeps
# finds.
set(CPACK_DEBIAN_VELD5170_PACKAGE_DEPENDS fonts-liberation2)
set(CPACK_DEBIAN_VELD5170-SIM_PACKAGE_DEPENDS fonts-liberation2)

set(CPACK_DEBIAN_VELD5170_PACKAGE_NAME veld5170)
set(CPACK_DEBIAN_VELD5170_DESCRIPTION
    "control program of the VELD_5170-EV PRBS-generator board
Controls the VELD_5170-EV evaluation board, which carries a PRBS
(pseudo-random bit sequence) generator, through its FTDI USB bridge
(FT232H or FT2232H) in MPSSE mode: chooses the pattern (PRBS7 or PRBS15),
resets the generator, and connects and configures the board whenever it is
plugged in. A debug panel for service staff shows the bridge's lines and
runs diagnostics of the SPI path.
.
Includes the udev rule that lets the user at the seat open the bridge.")

set(CPACK_DEBIAN_VELD5170-SIM_PACKAGE_NAME veld5170-sim)
set(CPACK_DEBIAN_VELD5170-SIM_DESCRIPTION
    "VELD_5170-EV control program on a virtual board
The control program of the VELD_5170-EV PRBS-generator evaluation board,
run on a virtual board instead of real hardware, for training and
demonstration. The Virtual bench window plugs and unplugs the board,
injects faults and shows the switch outputs, the generator, the bridge's
pins and the traffic live. No board or USB bridge is needed.")

include(CPack)
