#pragma once
// The USB bridge operations the program uses, under the names and status numbers the bridge
// library publishes. Three backends implement this header and the executable picks one at
// link time: the virtual board (sim/), libftdi1 (platform/d2xx/libftdi/) on Linux, and FTDI's
// own driver, ftd2xx.dll, loaded at run time (platform/d2xx/windows/) on Windows.
//
// Handles are 32-bit: the program keeps the handle in a 32-bit device-information field and
// shows it as eight hexadecimal digits. FT_NOT_OPEN (-1) is the not-open handle; every
// operation given it fails and does nothing.

#include <cstddef>
#include <cstdint>

using FT_STATUS = std::uint32_t;
using FT_HANDLE = std::int32_t;

inline constexpr FT_HANDLE FT_NOT_OPEN = -1;

// Status numbers, as the bridge library publishes them.
enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
    FT_DEVICE_LIST_NOT_READY = 19,
};

/// @return the status's name ("FT_OK", "FT_IO_ERROR", ...), or "FT_UNKNOWN_STATUS".
const char* FT_StatusName(FT_STATUS status);

// Device types of the information record's Type field.
enum : std::uint32_t {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_100AX = 2,
    FT_DEVICE_UNKNOWN = 3,
    FT_DEVICE_2232C = 4,
    FT_DEVICE_232R = 5,
    FT_DEVICE_2232H = 6,
    FT_DEVICE_4232H = 7,
    FT_DEVICE_232H = 8,
    FT_DEVICE_X_SERIES = 9,
};

// Flags field of the information record.
inline constexpr std::uint32_t FT_FLAGS_OPENED = 1;
inline constexpr std::uint32_t FT_FLAGS_HISPEED = 2;

// FT_Purge masks.
inline constexpr std::uint32_t FT_PURGE_RX = 1;
inline constexpr std::uint32_t FT_PURGE_TX = 2;

// FT_SetBitMode modes.
inline constexpr std::uint8_t FT_BITMODE_RESET = 0x00;
inline constexpr std::uint8_t FT_BITMODE_ASYNC_BITBANG = 0x01;
inline constexpr std::uint8_t FT_BITMODE_MPSSE = 0x02;
inline constexpr std::uint8_t FT_BITMODE_SYNC_BITBANG = 0x04;
inline constexpr std::uint8_t FT_BITMODE_MCU_HOST = 0x08;
inline constexpr std::uint8_t FT_BITMODE_FAST_SERIAL = 0x10;
inline constexpr std::uint8_t FT_BITMODE_CBUS_BITBANG = 0x20;
inline constexpr std::uint8_t FT_BITMODE_SYNC_FIFO = 0x40;

// FT_SetFlowControl.
inline constexpr std::uint16_t FT_FLOW_NONE = 0x0000;
inline constexpr std::uint16_t FT_FLOW_RTS_CTS = 0x0100;
inline constexpr std::uint16_t FT_FLOW_DTR_DSR = 0x0200;
inline constexpr std::uint16_t FT_FLOW_XON_XOFF = 0x0400;

/// One record of the device list: 100 bytes, four words, the serial number from byte 16, the
/// description from byte 32, the handle at byte 96. Text fields are NUL-terminated unless
/// they fill the whole field (a 15-character serial with a channel letter has no NUL).
struct FT_DEVICE_LIST_INFO_NODE {
    std::uint32_t Flags;  ///< FT_FLAGS_OPENED, FT_FLAGS_HISPEED
    std::uint32_t Type;   ///< FT_DEVICE_*
    std::uint32_t ID;     ///< VID << 16 | PID
    std::uint32_t LocId;  ///< USB location; 0 while the device is open (here or elsewhere)
    char SerialNumber[16];
    char Description[64];
    FT_HANDLE ftHandle;  ///< 0 for a bridge that no one has opened
};
static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 100);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, SerialNumber) == 16);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, Description) == 32);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle) == 96);

// --- Enumeration ---------------------------------------------------------------------------

/// Takes a new snapshot of the attached bridges. @param[out] numDevs their number.
[[nodiscard]] FT_STATUS FT_CreateDeviceInfoList(std::uint32_t* numDevs);
/// Copies the snapshot into @p dest. @param[in,out] numDevs in: capacity of dest (records);
/// out: records filled, never more than the capacity.
[[nodiscard]] FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest,
                                             std::uint32_t* numDevs);

// --- Open and close ------------------------------------------------------------------------

/// Opens the bridge at 0-based index @p deviceNumber of the bridges attached at the moment of
/// the call: a plug or unplug since the last list shifts it (FT_GetDeviceInfo tells which).
[[nodiscard]] FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* pHandle);
[[nodiscard]] FT_STATUS FT_Close(FT_HANDLE handle);
/// What the driver knows of the device behind @p handle, the one FT_Open really opened: its
/// type (FT_DEVICE_*), its ID (VID << 16 | PID), its serial number (16 bytes) and description
/// (64 bytes), text fields as in the list record. @p dummy is reserved and may be null.
[[nodiscard]] FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, std::uint32_t* type, std::uint32_t* id,
                                         char* serialNumber, char* description, void* dummy);
/// Acts as an unplug and replug of the bridge; the handle must then be closed.
[[nodiscard]] FT_STATUS FT_CyclePort(FT_HANDLE handle);
/// Not a D2XX call, an addition of ours: true when the last FT_Open failed because the
/// operating system refused the user access to the bridge (on Linux, a device node that no
/// udev rule opened to the user), as opposed to a bridge held by another program. D2XX gives
/// both as FT_DEVICE_NOT_OPENED; each backend tells them apart from its own library.
[[nodiscard]] bool FT_LastOpenAccessDenied();
/// Not a D2XX call, an addition of ours: why the bridge library itself cannot be used (on
/// Windows, a missing or incomplete ftd2xx.dll: FTDI's driver is not installed), in words
/// for the user with what to install; null while it can be used. Every call then fails with
/// FT_OTHER_ERROR.
[[nodiscard]] const char* FT_LibraryProblem();
/// Not a D2XX call, an addition of ours: the words of the library under the backend for the
/// failure behind the status the last bridge call returned (on Linux, libftdi1's error text
/// with libusb's error name), for the debug log beside the status; null when that call did
/// not fail or its library gave nothing more than the status (FTDI's driver, the virtual
/// board). Valid until the next bridge call.
[[nodiscard]] const char* FT_LastLibraryError();

// --- Data ----------------------------------------------------------------------------------

/// Waits for @p toRead bytes or the read time-out; on time-out returns FT_OK with a short
/// count. @param[out] bytesReturned bytes placed in @p buffer.
[[nodiscard]] FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t toRead,
                                std::uint32_t* bytesReturned);
/// @param[out] bytesWritten bytes taken; may be short on a write time-out.
[[nodiscard]] FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t toWrite,
                                 std::uint32_t* bytesWritten);
/// @param[out] rxBytes bytes waiting in the receive queue.
[[nodiscard]] FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes);
/// @param[out] rxBytes, txBytes queue fills; @param[out] events pending event bits.
[[nodiscard]] FT_STATUS FT_GetStatus(FT_HANDLE handle, std::uint32_t* rxBytes,
                                     std::uint32_t* txBytes, std::uint32_t* events);
/// @param mask FT_PURGE_RX | FT_PURGE_TX.
[[nodiscard]] FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask);
/// Sends the reset request to the bridge (clears its buffers and line settings).
[[nodiscard]] FT_STATUS FT_ResetDevice(FT_HANDLE handle);

// --- Configuration -------------------------------------------------------------------------

[[nodiscard]] FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate);
/// @param mask direction bits (1 = output); @param mode FT_BITMODE_*.
[[nodiscard]] FT_STATUS FT_SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode);
/// @param[out] pins the current levels of the data pins (ADBUS0-7), not the mode.
[[nodiscard]] FT_STATUS FT_GetBitMode(FT_HANDLE handle, std::uint8_t* pins);
[[nodiscard]] FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, std::uint32_t inTransferSize,
                                            std::uint32_t outTransferSize);
[[nodiscard]] FT_STATUS FT_SetChars(FT_HANDLE handle, std::uint8_t eventChar,
                                    std::uint8_t eventCharEnabled, std::uint8_t errorChar,
                                    std::uint8_t errorCharEnabled);
/// Read and write time-outs in milliseconds.
[[nodiscard]] FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readTimeoutMs,
                                       std::uint32_t writeTimeoutMs);
/// @param ms 2 to 255.
[[nodiscard]] FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms);
[[nodiscard]] FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flowControl,
                                          std::uint8_t xon, std::uint8_t xoff);
[[nodiscard]] FT_STATUS FT_SetBreakOff(FT_HANDLE handle);

// --- Versions ------------------------------------------------------------------------------

/// Version words hold major, minor and build in bytes 2, 1 and 0, as hex-nibble digits:
/// 3.01.15 is 0x00030115.
[[nodiscard]] FT_STATUS FT_GetLibraryVersion(std::uint32_t* version);
[[nodiscard]] FT_STATUS FT_GetDriverVersion(FT_HANDLE handle, std::uint32_t* version);
