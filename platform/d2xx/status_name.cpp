/*
 * Gives the name of a status constant for messages, found by using the status number as the table
 * index.
 */
#include "platform/d2xx/d2xx.h"

#include <array>

const char* FT_StatusName(FT_STATUS status) {
    // Entries are indexed by status value, so they must stay in numeric order, and a new status
    // needs the array size raised.
    static constexpr std::array<const char*, 20> kNames = {
        "FT_OK",
        "FT_INVALID_HANDLE",
        "FT_DEVICE_NOT_FOUND",
        "FT_DEVICE_NOT_OPENED",
        "FT_IO_ERROR",
        "FT_INSUFFICIENT_RESOURCES",
        "FT_INVALID_PARAMETER",
        "FT_INVALID_BAUD_RATE",
        "FT_DEVICE_NOT_OPENED_FOR_ERASE",
        "FT_DEVICE_NOT_OPENED_FOR_WRITE",
        "FT_FAILED_TO_WRITE_DEVICE",
        "FT_EEPROM_READ_FAILED",
        "FT_EEPROM_WRITE_FAILED",
        "FT_EEPROM_ERASE_FAILED",
        "FT_EEPROM_NOT_PRESENT",
        "FT_EEPROM_NOT_PROGRAMMED",
        "FT_INVALID_ARGS",
        "FT_NOT_SUPPORTED",
        "FT_OTHER_ERROR",
        "FT_DEVICE_LIST_NOT_READY",
    };
    // A status of 20 or above gets the fallback name rather than reading past the table.
    return status < kNames.size() ? kNames[status] : "FT_UNKNOWN_STATUS";
}
