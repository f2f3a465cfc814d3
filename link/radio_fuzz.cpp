// A radio that goes wrong as the fuzz input says: the simulated radio answers every command
// the PC sends, and the input bends each answer in turn (kept, cut short, a byte changed,
// bytes added, or replaced by raw bytes from the input). An empty input is a sound radio, so
// even short inputs reach the end of a whole read, the compare of the verify and its
// mismatch. The procedures must neither crash nor hang; the fake clock makes every time-out
// instant, so a run that waits longer than its time-outs shows as a hang.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "link/backend/memory_serial.h"
#include "link/link_events.h"
#include "link/port.h"
#include "link/transfer.h"
#include "sim/radio_core.h"
#include "tests/support/fake_clock.h"

namespace {

struct Script {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;

  bool done() const { return pos >= size; }
  std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
  // A length or position: one byte, or 0xFF and two more (little-endian) for up to 65535.
  std::size_t count() {
    const std::uint8_t b = byte();
    if (b != 0xFF) return b;
    const std::size_t low = byte();
    return low | static_cast<std::size_t>(byte()) << 8;
  }
};

// Bends one answer of the radio as the next step of the script says.
void bend(Script& s, std::string& answer) {
  if (s.done()) return;
  switch (s.byte() % 6) {
    case 0: break;  // as the radio said it
    case 1: answer.resize(std::min(answer.size(), s.count())); break;
    case 2: {  // one byte changed
      const std::size_t at = s.count();
      const auto value = static_cast<char>(s.byte());
      if (!answer.empty()) answer[at % answer.size()] = value;
      break;
    }
    case 3: {  // bytes added at the end (noise, a second answer)
      const std::size_t n = std::min(s.count(), s.size - s.pos);
      answer.append(reinterpret_cast<const char*>(s.data + s.pos), n);
      s.pos += n;
      break;
    }
    case 4: {  // a hostile radio: raw bytes instead of the answer
      const std::size_t n = std::min(s.count(), s.size - s.pos);
      answer.assign(reinterpret_cast<const char*>(s.data + s.pos), n);
      s.pos += n;
      break;
    }
    default: answer.clear(); break;  // silence
  }
}

struct Quiet : LinkEvents {
  void message(const char*, int, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakeClock clock;
  link_set_clock(&clock);
  Quiet quiet;
  Script script{data, size};
  // The radio: a factory radio of the kind the first byte picks.
  FactoryRadio factory;
  factory.band_letter = "GHPRSTUVWXZ"[script.byte() % 11];
  factory.kind = static_cast<RadioKind>(script.byte() % 3);
  RadioCore radio(factory_memory(factory), default_identification(factory.kind), RadioFaults{});
  {
    MemoryLine line;
    line.set_responder([&](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string answer;
      for (const std::uint8_t b : sent) radio.receive(b, answer);
      bend(script, answer);
      if (!answer.empty()) l.deliver(answer);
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
    SerialPort port(1, line.source(), &quiet);
    if (port.open() == LinkError::none) {
      if (prepare_radio(port, image.data(), id) == LinkError::none) {
        // The identification is a text of at most two characters.
        if (std::strlen(id) > 2) __builtin_trap();
        for (std::size_t i = 10; i < 2016; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
        if (radio_write_image(port, image.data(), 2048) != LinkError::none) __builtin_trap();
        const LinkError v = verify_radio(port, image.data(), readback.data(), 2048);
        if (!plausible(v) && v != LinkError::mismatch) __builtin_trap();
        // A verify that passed compared a read-back equal to the image.
        if (v == LinkError::none && readback != image) __builtin_trap();
      }
      if (!plausible(read_radio(port, image.data(), 2048))) __builtin_trap();
      radio_end_session(port);
      port.close();
    }
    // Every wait is bounded: 6 wake waits, and per read at most one time-out plus the
    // closing pause, the pauses after 64 blocks; nothing here may wait longer in all.
    if (clock.now() > 3u * 1200u + 4u * 2u * 200u + 64u * 20u) __builtin_trap();
  }
  link_set_clock(nullptr);
  return 0;
}
