#pragma once
// The system's words for the error number a read gave (errno on Linux, a Win32 error code on
// Windows), for the messages about files taken from outside.

#include <string>

namespace veld::files {

std::string error_text(int error);

}  // namespace veld::files
