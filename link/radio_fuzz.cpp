// A hostile radio: every command the PC sends is answered with the next slice of the fuzz
// input, whatever it holds. The procedures must neither crash nor hang; the fake clock makes
// every time-out instant, so a run that waits longer than its time-outs shows as a hang.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/backend/memory_serial.h"
#include "link/clock.h"
#include "link/link_events.h"
#include "link/port.h"
#include "link/transfer.h"

namespace {

struct Script {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

struct Quiet : LinkEvents {
  void message(const char*, int, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakeClock clock;
  link_set_clock(&clock);
  Quiet quiet;
  link_set_events(&quiet);
  Script script{data, size};
  {
    MemoryLine line;
    // Each answer: a length byte (times 17, so a whole read answer fits in one), then bytes.
    line.set_responder([&script](std::span<const std::uint8_t>, MemoryLine& l) {
      if (script.pos >= script.size) return;
      std::size_t n = static_cast<std::size_t>(script.data[script.pos++]) * 17u;
      n = std::min(n, script.size - script.pos);
      l.deliver({script.data + script.pos, n});
      script.pos += n;
    });
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> readback{};
    char id[3] = {};
    // Whatever the radio answers, a transfer ends in success or in one of the faults the
    // line can meet; never in a request the caller did not make.
    auto plausible = [](LinkError e) {
      return e == LinkError::none || e == LinkError::no_wake || e == LinkError::timed_out ||
             e == LinkError::bad_answer || e == LinkError::overflow;
    };
    SerialPort port(1);
    if (port.open() == LinkError::none) {
      if (prepare_radio(port, image.data(), id) == LinkError::none) {
        // The identification is a text of at most two characters.
        if (std::strlen(id) > 2) __builtin_trap();
        if (radio_write_image(port, image.data(), 2048) != LinkError::none) __builtin_trap();
        const LinkError v = verify_radio(port, image.data(), readback.data(), 2048);
        if (!plausible(v) && v != LinkError::mismatch) __builtin_trap();
      }
      if (!plausible(read_radio(port, image.data(), 2048))) __builtin_trap();
      radio_end_session(port);
      port.close();
    }
    // Every wait is bounded: 6 wake waits, and per read at most one time-out plus the
    // closing pause; nothing here may wait longer in all.
    if (clock.now() > 3u * 1200u + 4u * 2u * 200u) __builtin_trap();
  }
  link_set_events(nullptr);
  link_set_clock(nullptr);
  return 0;
}
