#include "platform/users.h"

#include <grp.h>
#include <sys/types.h>

#include <cerrno>
#include <vector>

std::optional<std::string> group_name(unsigned group) {
  // getgrgid_r, not getgrgid: the fleet's threads may ask at once. A group of many members
  // needs a larger buffer.
  for (std::size_t size = 16384; size <= (std::size_t{1} << 24); size *= 4) {
    std::vector<char> buffer(size);
    ::group entry {};
    ::group* found = nullptr;
    const int error = ::getgrgid_r(static_cast<gid_t>(group), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) continue;
    if (error != 0 || found == nullptr) return std::nullopt;
    return std::string(found->gr_name);
  }
  return std::nullopt;
}
