// A radio that goes wrong as the fuzz input says: the simulated radio answers every command
// the PC sends, and the input bends each answer in turn (kept, cut short, a byte changed,
// bytes added, replaced by raw bytes from the input, silence, a flood larger than the
// port's ring), pulls the cable, or presses the stop. An empty input is a sound radio, so
// even short inputs reach the end of a whole read, the compare of the verify and its
// mismatch. The procedures must neither crash nor hang; the fake clock makes every time-out
// instant, so a run that waits longer than its time-outs shows as a hang.
#include <algorithm>
#include <array>
#include <atomic>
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

// What a step did besides the answer, so the checks know which outcomes it allows.
struct Happened {
  bool vanished = false;
  bool flooded = false;
};

// Bends one answer of the radio as the next step of the script says. Each value is taken
// from the script into a local before it is used, so the order the script is read in is
// the order written here.
void bend(Script& s, std::string& answer, MemoryLine& line, std::atomic<bool>& cancel,
          Happened& happened) {
  if (s.done()) return;
  const int step = s.byte() % 9;
  switch (step) {
    case 0: break;  // as the radio said it
    case 1: {
      const std::size_t keep = s.count();
      answer.resize(std::min(answer.size(), keep));
      break;
    }
    case 2: {  // one byte changed
      const std::size_t at = s.count();
      const auto value = static_cast<char>(s.byte());
      if (!answer.empty()) answer[at % answer.size()] = value;
      break;
    }
    case 3:    // bytes added at the end (noise, a second answer)
    case 4: {  // a hostile radio: raw bytes instead of the answer
      const std::size_t wanted = s.count();
      const std::size_t n = std::min(wanted, s.size - s.pos);
      const std::string raw(reinterpret_cast<const char*>(s.data + s.pos), n);
      s.pos += n;
      if (step == 4) answer = raw;
      else answer += raw;
      break;
    }
    case 5: answer.clear(); break;  // silence
    case 6: {  // one answer more than the ring holds: the answer, then a filler byte
      const auto filler = static_cast<char>(s.byte());
      const std::size_t extra = s.count();
      answer.append(static_cast<std::size_t>(PORT_RING_SIZE) + 1 + extra, filler);
      happened.flooded = true;
      break;
    }
    case 7: {  // the cable is pulled, after the answer or instead of it
      const bool answered = s.byte() % 2 == 0;
      if (!answered) answer.clear();
      if (!answer.empty()) line.deliver(answer);
      answer.clear();
      line.vanish();
      happened.vanished = true;
      break;
    }
    default: cancel = true; break;  // the user stops the transfer
  }
}

struct Quiet : LinkEvents {
  void message(const char*, int, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FakeClock clock;
  Quiet quiet;
  Script script{data, size};
  // The radio: a factory radio of the kind the first bytes pick.
  FactoryRadio factory;
  const std::uint8_t band = script.byte();
  const std::uint8_t kind = script.byte();
  factory.band_letter = "GHPRSTUVWXZ"[band % 11];
  factory.kind = static_cast<RadioKind>(kind % 3);
  RadioCore radio(factory_memory(factory), default_identification(factory.kind), RadioFaults{});
  std::atomic<bool> cancel{false};
  Happened happened;
  {
    MemoryLine line;
    line.set_responder([&](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string answer;
      for (const std::uint8_t b : sent) radio.receive(b, answer);
      bend(script, answer, l, cancel, happened);
      if (!answer.empty()) l.deliver(answer);
    });
    TransferControl control;
    control.cancel = &cancel;
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> readback{};
    char id[3] = {};
    // Whatever the radio answers, a transfer ends in success or in one of the faults the
    // line can meet; never in a request the caller did not make. A lost device and a stop
    // are outcomes only of a cable pulled and of the stop pressed.
    auto plausible = [&](const LinkFailure& e) {
      if (e == LinkError::device_lost) return happened.vanished;
      if (e == LinkError::cancelled) return cancel.load();
      return e == LinkError::none || e == LinkError::no_wake || e == LinkError::timed_out ||
             e == LinkError::bad_answer || e == LinkError::overflow;
    };
    SerialPort port(line.source(), &quiet, {}, &clock);
    if (port.open() == LinkError::none) {
      if (prepare_radio(port, image.data(), id, &control) == LinkError::none) {
        // The identification is a text of at most two characters.
        if (std::strlen(id) > 2) __builtin_trap();
        for (std::size_t i = 10; i < 2016; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
        // The radio does not answer a block: a write fails only on the line itself or a stop.
        const LinkFailure w = radio_write_image(port, image.data(), 2048, &control);
        if (w != LinkError::none && w != LinkError::device_lost && w != LinkError::cancelled)
          __builtin_trap();
        if (w != LinkError::none && !plausible(w)) __builtin_trap();
        if (w == LinkError::none) {
          happened.flooded = false;
          const LinkFailure v = verify_radio(port, image.data(), readback.data(), 2048, &control);
          if (!plausible(v) && v != LinkError::mismatch) __builtin_trap();
          // A verify that passed compared a read-back equal to the image; a mismatch names
          // the first byte that differs, and it does differ.
          const auto d = first_difference(image, readback);
          if (v == LinkError::none && (d || readback != image)) __builtin_trap();
          // Answers that overflowed the ring never pass for a whole read.
          if (happened.flooded && (v == LinkError::none || v == LinkError::mismatch)) __builtin_trap();
          if (v == LinkError::mismatch &&
              (!d || d->at >= image.size() || image[d->at] == readback[d->at] ||
               d->image != image[d->at] || d->radio != readback[d->at] ||
               !std::equal(image.begin(), image.begin() + static_cast<long>(d->at), readback.begin())))
            __builtin_trap();
        }
      }
      cancel = false;  // a later read of its own, no longer stopped
      happened.flooded = false;
      const LinkFailure r = read_radio(port, image.data(), 2048, &control);
      if (!plausible(r)) __builtin_trap();
      if (happened.flooded && r == LinkError::none) __builtin_trap();
      radio_end_session(port);
      port.close();
    }
    // Every wait is bounded: 6 wake waits, and per read at most one time-out plus the
    // closing pause, the pauses after 64 blocks; nothing here may wait longer in all.
    if (clock.now() > 3u * 1200u + 4u * 2u * 200u + 64u * 20u) __builtin_trap();
  }
  return 0;
}
