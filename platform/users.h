// The system's users and groups, by name.
#pragma once

#include <optional>
#include <string>

// The name of the group with the number `group` (a file's group, FileStatus::group);
// nullopt when the system knows none (always on Windows, which numbers no groups of a file).
std::optional<std::string> group_name(unsigned group);
