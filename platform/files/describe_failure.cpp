/*
 * Turns a ReadResult's status into a short phrase that follows a file's name; Ok gives an empty
 * string, and only Unreadable adds the system's text for the stored error number.
 */
#include "platform/files/read_file.h"
#include "platform/files/system_error.h"

namespace veld::files {

std::string describe_failure(const ReadResult& result, std::size_t limit) {
    switch (result.status) {
        case ReadStatus::Ok:
            return {};
        case ReadStatus::Missing:
            return "does not exist";
        case ReadStatus::Unreadable:
            return "cannot be read: " + error_text(result.error);
        case ReadStatus::NotRegular:
            return "is not a regular file";
        case ReadStatus::TooLarge:
            return "is larger than " + std::to_string(limit) + " bytes";
    }
    return "cannot be read";
}

}  // namespace veld::files
