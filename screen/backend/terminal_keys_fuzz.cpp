// Feeds arbitrary terminal input to the key decoder as the back end does, in pieces that
// arrive one after the other: every key uses at least one byte and no more than it was given,
// a key is a PC character or extended key, and reading byte by byte or all at once gives the
// same keys once the terminal is quiet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "screen/backend/terminal_keys.h"
#include "screen/screen_backend.h"

namespace {

const char* const LINUX_CAPS[][2] = {{"kf1", "\033[[A"}, {"kf11", "\033[23~"}, {"kf13", "\033[25~"},
                                     {"kf20", "\033[34~"}, {"kcbt", "\033\t"}};

TerminalKeyCaps make_caps(bool linux, bool utf8) {
  return terminal_key_caps(
      [linux](const char* name) -> const char* {
        if (!linux) return nullptr;
        for (const auto& c : LINUX_CAPS)
          if (std::string_view(c[0]) == name) return c[1];
        return nullptr;
      },
      utf8);
}

void check(const DecodedKey& d, std::size_t available) {
  if (d.status == KeyStatus::incomplete) return;
  if (d.length == 0 || d.length > available) std::abort();
  if (d.status == KeyStatus::key) {
    const bool character = d.key >= 0 && d.key <= 0xFF;
    const bool extended = (d.key & ~0xFF) == PC_EXTENDED;
    if (!character && !extended) std::abort();
  }
}

// The keys of `data`, fed `step` bytes at a time; the terminal is quiet after the last byte.
std::vector<int> keys_of(const std::uint8_t* data, std::size_t size, std::size_t step,
                         const TerminalKeyCaps& caps) {
  std::vector<int> keys;
  std::vector<std::uint8_t> pending;
  std::size_t fed = 0;
  while (fed < size || !pending.empty()) {
    const bool more = fed < size;
    if (more && pending.empty()) {
      const std::size_t n = std::min(step, size - fed);
      pending.insert(pending.end(), data + fed, data + fed + n);
      fed += n;
      continue;
    }
    const DecodedKey d = decode_terminal_key(pending, caps, more);
    check(d, pending.size());
    if (d.status == KeyStatus::incomplete) {
      if (!more) std::abort();
      const std::size_t n = std::min(step, size - fed);
      pending.insert(pending.end(), data + fed, data + fed + n);
      fed += n;
      continue;
    }
    if (d.status == KeyStatus::key) keys.push_back(d.key);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(d.length));
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool linux = (data[0] & 1) != 0, utf8 = (data[0] & 2) != 0;
  const TerminalKeyCaps caps = make_caps(linux, utf8);
  ++data;
  --size;
  if (keys_of(data, size, 1, caps) != keys_of(data, size, size == 0 ? 1 : size, caps)) std::abort();
  return 0;
}
