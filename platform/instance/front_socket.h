#pragma once
// Requests to come to the front, on Linux: a datagram socket beside the lock, in the same
// private folder, named after the guard ("NAME.front"). The copy that holds the lock binds it;
// a second copy sends it one datagram. Only the user can reach the folder, so only the user's
// own programs can ask.

#include <string>

namespace veld::instance {

/// Binds the socket of the guard @p name in @p folder (a descriptor of the folder), replacing a
/// socket that a copy which crashed left there; anything else under that name is left alone.
/// @return the socket (non-blocking), or -1 when it cannot be had.
int start_front_requests(int folder, const std::string& name);
/// Removes the socket's name from @p folder and closes @p fd; nothing when @p fd is -1.
void stop_front_requests(int folder, int fd, const std::string& name);
/// Sends one request to the socket of the guard @p name in @p folder. @return true once sent.
bool send_front_request(int folder, const std::string& name);

}  // namespace veld::instance
