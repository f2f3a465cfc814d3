// Windows gives a file no group number (FileStatus::group is 0 there), and a device is not
// opened by joining a group: there is no group to name.
#include "platform/users.h"

std::optional<std::string> group_name(unsigned /*group*/) { return std::nullopt; }
