// The radio's side of the command protocol, without any I/O: a memory of 2048 bytes, the
// command parser and the faults a test may ask for. radiosim puts it on a pseudo-terminal;
// tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/personality.h"
#include "common/radio_wire.h"

using RadioMemory = std::array<std::uint8_t, RADIO_MEMORY_SIZE>;

// What a radio with the noise-during-write fault answers every "G1" with: stray hex digits
// and a line end, which look like memory contents.
inline constexpr std::string_view WRITE_NOISE = "5A\r\n7";

struct RadioFaults {
  bool no_wake = false;        // never answers the wake character
  int wake_after = 0;          // ignores the first N wake characters
  int stop_read_after = -1;    // sends only the first N bytes of each "G4" or "G3" answer
  int corrupt_write = -1;      // stores a wrong value at this address when it is written
  bool noise_during_write = false;  // answers every "G1" with stray hex digits and line ends
  int drop_write_block = -1;   // does not store a "G1" that starts in block K (32 × K on)
  bool no_id = false;          // answers "G2" with nothing
};

// Parses one --fault value ("no-wake", "wake-after=3", ...) into `faults`.
bool parse_fault(std::string_view text, RadioFaults& faults, std::string& error);

enum class TrackingState { present, incomplete, absent };

struct FactoryRadio {
  char band_letter = 'G';
  RadioKind kind = RadioKind::standard;
  TrackingState tracking = TrackingState::present;
};

bool is_band_letter(char c);
// Identification a new radio of this kind answers by default.
std::string default_identification(RadioKind kind);
// Memory of a radio fresh from the factory: header with image mark, band letter and type,
// the layout's fixed bytes, and a tracking block (present, incomplete or absent).
RadioMemory factory_memory(const FactoryRadio& radio);

class RadioCore {
 public:
  using Log = std::function<void(const std::string& line)>;

  RadioCore(const RadioMemory& memory, std::string identification, RadioFaults faults);

  // One character from the PC; whatever the radio answers is appended to `out`. The end of
  // a session ("G9") is logged with the characters it received and answered since the
  // previous end (or the start), every wake call and stray byte included.
  void receive(std::uint8_t byte, std::string& out);
  void receive(std::string_view bytes, std::string& out);

  const RadioMemory& memory() const { return memory_; }
  bool awake() const { return awake_; }
  // True once after each "G1" that reached the memory, so the caller can persist it.
  bool take_written();
  void set_log(Log log) { log_ = std::move(log); }
  // The wake call it answers and the ready answer it gives (defaults 05h and 06h).
  void set_wire_bytes(const WireBytes& bytes) { wire_ = bytes; }
  const WireBytes& wire_bytes() const { return wire_; }

 private:
  void take(std::uint8_t byte, std::string& out);
  void command(std::string& out);
  void answer_bytes(int address, int count, bool line_ends, std::string& out);
  void store_block(int count, int address, std::string_view digits);
  void log(const std::string& line) const;

  RadioMemory memory_;
  std::string id_;
  RadioFaults faults_;
  Log log_;
  WireBytes wire_;
  bool awake_ = false;
  bool written_ = false;
  int wake_calls_ = 0;
  bool ended_ = false;
  std::size_t session_received_ = 0;
  std::size_t session_sent_ = 0;
  std::string command_;
};
