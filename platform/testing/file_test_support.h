// What the tests of the file functions share on every system.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// Every name in `dir`, as UTF-8: a temporary left behind shows here.
inline std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::u8string name = e.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folder `dir` and the path of `name` (UTF-8 too) in it, as UTF-8, as the file
// functions take them.
inline std::string utf8_dir(const TempDir& dir) {
  const std::u8string folder = dir.path().u8string();
  return std::string(folder.begin(), folder.end());
}
inline std::string utf8_file(const TempDir& dir, const std::string& name) { return utf8_dir(dir) + "/" + name; }

inline const unsigned char TEST_BYTES[] = {'r', 'v', 'x'};
