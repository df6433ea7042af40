#pragma once
// Where the run-time finds its resource file: beside the executable, as a panel run-time
// does, never in the working directory (that belongs to the settings file).

#include <string>

namespace veld::rte {

/// @return the directory of the running executable (no trailing slash), or "" if unknown.
std::string executable_dir();
/// @return the executable's file name as the command line gives it ("veld5170" when it gives
/// none), for the start of a message on the standard error.
std::string program_name(char* const argv[]);
/// @return the path of @p name taken from the executable's directory (an absolute path stays
/// as it is), or "" when @p name is empty or the executable's place is unknown.
std::string beside_executable(const std::string& name);

}  // namespace veld::rte
