/*
 * Compares and copies the text fields of bridge-list records, reading each no further than its
 * field because a full field carries no terminator. bounded_length gives every length used, and
 * the other functions compare or copy only that many bytes.
 */
#include "link/device_record.h"

#include <cstring>

#include "link/link_state.h"
#include "platform/rte/rte.h"

namespace {

/// Length of a text field that may fill its whole array without a terminator.
std::size_t bounded_length(const char* field, std::size_t fieldSize) {
    // memchr looks at no more than fieldSize bytes, so a field with no terminator counts as its
    // whole size; a full 16-byte serial number gives 16.
    const void* end = std::memchr(field, '\0', fieldSize);
    return end == nullptr ? fieldSize
                          : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

}  // namespace

bool is_board_record(const FT_DEVICE_LIST_INFO_NODE& record) {
    // The extra byte holds the terminator when the description fills its whole field.
    char description[sizeof record.Description + 1];
    const std::size_t length = bounded_length(record.Description, sizeof record.Description);
    std::memcpy(description, record.Description, length);
    description[length] = '\0';
    return StrICmp(description, kBoardDescription) == 0;
}

bool is_same_device(const FT_DEVICE_LIST_INFO_NODE& record, const char* serialNumber,
                    const char* description) {
    const std::size_t serialLength = bounded_length(serialNumber, sizeof record.SerialNumber);
    const std::size_t descriptionLength = bounded_length(description, sizeof record.Description);
    // The lengths are compared first, so a shorter string that starts the same way does not match.
    return serialLength == bounded_length(record.SerialNumber, sizeof record.SerialNumber) &&
           descriptionLength == bounded_length(record.Description, sizeof record.Description) &&
           std::memcmp(serialNumber, record.SerialNumber, serialLength) == 0 &&
           std::memcmp(description, record.Description, descriptionLength) == 0;
}

void copy_serial_text(const FT_DEVICE_LIST_INFO_NODE& record, std::size_t maxChars, char* out,
                      std::size_t outSize) {
    if (outSize == 0)
        return;
    std::size_t length = bounded_length(record.SerialNumber, sizeof record.SerialNumber);
    if (length > maxChars)
        length = maxChars;
    // outSize is not 0 here, so outSize - 1 cannot wrap. A 16-character serial with maxChars 8 and
    // outSize 6 copies 5 characters.
    if (length > outSize - 1)
        length = outSize - 1;
    std::memcpy(out, record.SerialNumber, length);
    out[length] = '\0';
}
