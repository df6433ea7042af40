#pragma once
// Reading the text fields of a bridge-list record. The library fills them from the bridge's
// USB strings, and a field that is full carries no terminator (a 15-character serial number
// with a channel letter fills all 16 bytes), so every read here is bounded by the field.

#include <cstddef>

#include "platform/d2xx/d2xx.h"

/// @return true when the record's description equals the board's, ignoring letter case.
bool is_board_record(const FT_DEVICE_LIST_INFO_NODE& record);

/// @return true when @p serialNumber (16 bytes) and @p description (64 bytes), as the driver
/// gives them for an open device, are the record's.
bool is_same_device(const FT_DEVICE_LIST_INFO_NODE& record, const char* serialNumber,
                    const char* description);

/// Copies at most @p maxChars characters of the record's serial number, stopping at its
/// terminator or the end of the field, into @p out and terminates it.
/// @param out at least maxChars + 1 bytes and no more than @p outSize.
void copy_serial_text(const FT_DEVICE_LIST_INFO_NODE& record, std::size_t maxChars, char* out,
                      std::size_t outSize);
