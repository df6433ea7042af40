#pragma once
// The USB link's run-long state: the handle of the open bridge, the device table that the
// discovery and the liveness probe read the bridge list into, and the board's serial text.

#include <cstddef>
#include <cstdint>

#include "platform/d2xx/d2xx.h"

/// The board is recognised by nothing but its bridge's USB description (any letter case).
inline constexpr const char* kBoardDescription = "VELD_5170-EV";
/// No more records than this are ever read from the bridge list.
inline constexpr std::uint32_t kMaxDeviceRecords = 20;
/// Characters of the bridge serial number that the program shows.
inline constexpr std::size_t kSerialTextChars = 3;
/// Baud rate set right after the open; the MPSSE clock does not depend on it.
inline constexpr std::uint32_t kLinkBaudRate = 921600;

struct LinkState {
    FT_HANDLE ftHandle;  ///< handle of the open bridge; FT_NOT_OPEN (-1) until the first open
    int ownsHandle;      ///< 1 while ftHandle came from an FT_Open that no close has released
    FT_DEVICE_LIST_INFO_NODE devInfo[kMaxDeviceRecords];  ///< last bridge list read
    char serialNumber[16];  ///< first three characters of the chosen bridge's serial number
};

extern LinkState g_link;
