// What the personality file tests share: a record of zeros, bytes in a pattern.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "common/personality.h"

inline std::vector<unsigned char> patterned(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
  return v;
}

inline std::unique_ptr<PersonalityRecord> zero_record() {
  auto r = std::make_unique<PersonalityRecord>();
  std::memset(r.get(), 0, sizeof *r);
  return r;
}
