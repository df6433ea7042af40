#pragma once
// Why a panel could not be loaded, in words. LoadPanel answers with a status code, as the
// run-time it stands in for does; the words say which file and what is wrong with it, so
// that a program that cannot start can tell its user.

#include <string>

namespace veld::rte {

/// @return the reason the last failed LoadPanel gave ("/usr/share/x/main.uir: line 12: ..."),
/// or "" when no load has failed.
const std::string& last_load_failure();

}  // namespace veld::rte
