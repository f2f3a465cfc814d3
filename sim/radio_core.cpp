/*
 * Turns the characters a host sends into the radio's answers, working on its own copy of the
 * memory image. Each byte passes from receive, which counts traffic, to take, which handles wake
 * calls and idle state and collects the rest in command_. After each collected character, command
 * checks whether the command is complete, then answers from memory or stores a block. Faults are
 * applied at the step they disturb. Storing only raises a flag, which the caller must collect with
 * take_written. The free functions parse the faults and build the image a new radio starts with.
 */
#include "sim/radio_core.h"

#include <charconv>
#include <cstdio>

#include "common/checksum.h"
#include "image/layout.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Lower-case digits are refused: 'a' gives -1, which makes a whole command malformed or a block
// rejected.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Value of upper-case hex digits, or -1.
int hex_number(std::string_view digits) {
  // There is no overflow check, because callers pass at most four digits. "07E0" gives 7 * 256 +
  // 14 * 16 = 2016.
  int v = 0;
  for (const char c : digits) {
    const int d = hex_value(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

std::string hex4(int v) {
  // The mask limits the text to four digits, which fit the buffer with their terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v) & 0xFFFFu);
  return buf;
}

// The whole text must be a number: "3x" stops early, an empty text has no digits, and "-3" parses
// but fails the sign test. `value` may have changed even when the result is false.
bool parse_count(std::string_view text, int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= 0;
}

// The last byte of a 32-byte block holds the checksum of the 31 before it, so call this after
// those bytes have their final values.
void set_checksum(RadioMemory& m, std::size_t block_start) {
  m[block_start + 31] = block_checksum({m.data() + block_start, 31});
}

}  // namespace

bool parse_fault(std::string_view text, RadioFaults& faults, std::string& error) {
  // Without '=' this is npos, and substr then takes the whole text as the name. A plain fault
  // refuses even an empty argument ("no-wake="), and a counted one without a number fails in
  // parse_count. `faults` changes only when the text is accepted.
  const auto eq = text.find('=');
  const std::string_view name = text.substr(0, eq);
  const std::string_view arg = eq == std::string_view::npos ? "" : text.substr(eq + 1);
  int value = 0;
  const bool has_arg = eq != std::string_view::npos;
  if (name == "no-wake" && !has_arg) {
    faults.no_wake = true;
  } else if (name == "noise-during-write" && !has_arg) {
    faults.noise_during_write = true;
  } else if (name == "no-id" && !has_arg) {
    faults.no_id = true;
  } else if (name == "wake-after" && parse_count(arg, value)) {
    faults.wake_after = value;
  } else if (name == "stop-read-after" && parse_count(arg, value)) {
    faults.stop_read_after = value;
  } else if (name == "corrupt-write" && parse_count(arg, value) &&
             value < static_cast<int>(RADIO_MEMORY_SIZE)) {
    faults.corrupt_write = value;
  } else if (name == "drop-write-block" && parse_count(arg, value) &&
             value < static_cast<int>(RADIO_BLOCK_COUNT)) {
    faults.drop_write_block = value;
  } else {
    error = "unknown or malformed fault: " + std::string(text);
    return false;
  }
  return true;
}

bool is_band_letter(char c) {
  return std::string_view("GHPRSTUVWXZ").find(c) != std::string_view::npos && c != '\0';
}

std::string default_identification(RadioKind kind) {
  return kind == RadioKind::standard ? "09" : "03";
}

RadioMemory factory_memory(const FactoryRadio& radio) {
  // Starts as all zeros; the steps below write only what differs, and each checksum follows the
  // bytes it covers.
  RadioMemory m{};
  const Layout layout = radio.kind == RadioKind::standard ? Layout::standard : Layout::scan_system;
  put_fixed_fields(header_fields(layout), m);  // image mark and the layout's fixed bytes
  hdr::band_letter.put(m, static_cast<std::uint8_t>(radio.band_letter));
  hdr::radio_type.put(m, radio_type_code(static_cast<int>(radio.kind)));
  hdr::radio_own.put(m, 0x00015A);  // the radio's own bytes
  if (layout == Layout::standard) {
    set_checksum(m, image_map::header.offset);
  } else {
    ss_hdr::channels_per_mode.put(m, 1);  // one mode of one channel
    ss_hdr::mode_count.put(m, 1);
    // A view into `m`, so the puts through it change the image itself.
    const std::span<std::uint8_t> mode1(m.data() + image_map::mode_table.offset, mode_entry::SIZE);
    mode_entry::home_channel.put(mode1, 1);
    mode_entry::scan_radio.set(mode1, radio.kind == RadioKind::scan);
  }
  if (radio.tracking != TrackingState::absent) {
    // Low, medium and high band point of each quantity.
    constexpr std::uint8_t POINTS[TRACKING_QUANTITY_COUNT][3] = {
        {0x60, 0x68, 0x70},  // squelch opening
        {0xC8, 0xCC, 0xD0},  // high power
        {0x10, 0x11, 0x12},  // modulation
        {0x50, 0x54, 0x58},  // low power
        {0x4C, 0x50, 0x54},  // talkaround low power
        {0xC0, 0xC4, 0xC8},  // talkaround high power
        {0x0F, 0x10, 0x11},  // talkaround modulation
    };
    std::uint8_t* t = m.data() + image_map::tracking.offset;
    // q indexes both tables, so the rows of POINTS must stay in the order of TRACKING_QUANTITIES.
    for (std::size_t q = 0; q < TRACKING_QUANTITY_COUNT; ++q)
      for (std::size_t p = 0; p < 3; ++p) t[TRACKING_QUANTITIES[q].points[p]] = POINTS[q][p];
    // Cleared before the checksum is set, so the block lacks one high-power point but its checksum
    // still matches.
    if (radio.tracking == TrackingState::incomplete) t[tracking_point(TQ_HIGH_POWER, 1)] = 0;
  }
  // Also runs for absent tracking data, giving the block of zeros a matching checksum.
  set_checksum(m, image_map::tracking.offset);
  return m;
}

RadioCore::RadioCore(const RadioMemory& memory, std::string identification, RadioFaults faults)
    : memory_(memory), id_(std::move(identification)), faults_(faults) {
  if (id_.size() > 2) id_.resize(2);
}

// Reading clears the flag, so several blocks stored between two calls are reported as one; a
// caller has to save the whole memory.
bool RadioCore::take_written() {
  const bool w = written_;
  written_ = false;
  return w;
}

void RadioCore::log(const std::string& line) const {
  // Calling an empty std::function throws, so this test lets the core run without a log.
  if (log_) log_(line);
}

void RadioCore::receive(std::string_view bytes, std::string& out) {
  for (const char c : bytes) receive(static_cast<std::uint8_t>(c), out);
}

void RadioCore::receive(std::uint8_t byte, std::string& out) {
  // `out` may still hold earlier answers not yet sent, so only its growth is counted.
  const std::size_t before = out.size();
  take(byte, out);
  ++session_received_;
  session_sent_ += out.size() - before;
  if (ended_) {
    // What the session put on the line, both ways: what a bench measures a run against.
    log("G9: session ended; " + std::to_string(session_received_) + " characters received, " +
        std::to_string(session_sent_) + " sent");
    // Only the session's state and counts start again. wake_calls_ runs on, so "wake-after" counts
    // from the start of the run, not from each session.
    ended_ = false;
    session_received_ = 0;
    session_sent_ = 0;
  }
}

void RadioCore::take(std::uint8_t byte, std::string& out) {
  // Tested before all else, so a wake call drops a half-received command, even among the digits of
  // a "G1". With wake-after=2, calls 1 and 2 go unanswered and call 3 is answered. An ignored call
  // leaves awake_ as it was.
  if (byte == wire_.wake) {
    command_.clear();
    ++wake_calls_;
    if (faults_.no_wake || wake_calls_ <= faults_.wake_after) {
      log("wake: not answered");
      return;
    }
    awake_ = true;
    out += static_cast<char>(wire_.ready);
    log("wake: ready");
    return;
  }
  if (!awake_) return;  // idle radios ignore everything but the wake character
  // Skips stray characters between commands, including the digits that follow a refused "G1"
  // header, until a 'G' starts the next one.
  if (command_.empty() && byte != 'G') return;
  command_ += static_cast<char>(byte);
  command(out);
}

// Runs after every collected character and returns without effect until the command is complete:
// two characters for "G2", "G3" and "G9", eight for "G4", and eight plus the data digits for "G1".
void RadioCore::command(std::string& out) {
  if (command_.size() < 2) return;
  const char kind = command_[1];
  if (kind == '2') {
    command_.clear();
    if (faults_.no_id) {
      log("G2: not answered");
      return;
    }
    out += id_;
    if (id_.size() < 2) out += static_cast<char>(0x80);  // ends a short identification
    log("G2: " + id_);
    return;
  }
  if (kind == '3') {
    command_.clear();
    answer_bytes(0, static_cast<int>(RADIO_MEMORY_SIZE), true, out);
    log("G3: memory read");
    return;
  }
  if (kind == '9') {
    command_.clear();
    awake_ = false;
    ended_ = true;  // logged once the counts include this command
    return;
  }
  if (kind != '1' && kind != '4') {
    log("unknown command " + command_);
    command_.clear();
    return;
  }
  if (command_.size() < 8) return;
  // Two digits of count, then four of address. "G42007E0" asks for 32 bytes at 2016, ending
  // exactly at 2048, so it is accepted; address 07E1 would reach 2049 and is refused.
  const int count = hex_number(std::string_view(command_).substr(2, 2));
  const int address = hex_number(std::string_view(command_).substr(4, 4));
  if (count < 0 || address < 0 || address + count > static_cast<int>(RADIO_MEMORY_SIZE)) {
    log("malformed command " + command_);
    command_.clear();
    return;
  }
  if (kind == '4') {
    command_.clear();
    answer_bytes(address, count, false, out);
    log("G4: " + std::to_string(count) + " bytes at " + hex4(address));
    return;
  }
  // Two digits for each byte: a "G1" of 32 bytes is complete at 8 + 64 = 72 characters.
  if (command_.size() < 8 + 2 * static_cast<std::size_t>(count)) return;
  // A copy, because command_ is cleared before store_block reads the digits through a view.
  const std::string digits = command_.substr(8);
  command_.clear();
  store_block(count, address, digits);
  if (faults_.noise_during_write) out += WRITE_NOISE;
}

void RadioCore::answer_bytes(int address, int count, bool line_ends, std::string& out) {
  // The limit counts memory bytes, not characters: stop-read-after=3 sends six hex digits. At 0
  // nothing is sent, and the default -1 leaves the answer whole.
  int limit = count;
  if (faults_.stop_read_after >= 0 && faults_.stop_read_after < limit)
    limit = faults_.stop_read_after;
  for (int i = 0; i < limit; ++i) {
    const std::uint8_t b = memory_[static_cast<std::size_t>(address + i)];
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
    constexpr int line = static_cast<int>(RADIO_READ_LINE_BYTES);
    if (line_ends && i % line == line - 1) out += "\r\n";  // the last line end closes the answer
  }
}

void RadioCore::store_block(int count, int address, std::string_view digits) {
  const std::string where = std::to_string(count) + " bytes at " + hex4(address);
  // Only the starting address decides: 32 bytes at 48 belong to block 1 (48 / 32), though they run
  // into block 2. The host gets no sign of the loss.
  if (faults_.drop_write_block >= 0 &&
      address / static_cast<int>(RADIO_BLOCK_SIZE) == faults_.drop_write_block) {
    log("G1: " + where + " dropped");
    return;
  }
  // All digits are checked before the first byte is stored, so a rejected block leaves the memory
  // untouched.
  for (int i = 0; i < count; ++i) {
    const int v = hex_number(digits.substr(2 * static_cast<std::size_t>(i), 2));
    if (v < 0) {
      log("G1: " + where + " rejected, not hexadecimal");
      return;
    }
  }
  for (int i = 0; i < count; ++i) {
    auto v = static_cast<std::uint8_t>(hex_number(digits.substr(2 * static_cast<std::size_t>(i), 2)));
    // The exclusive-or with a nonzero value changes every byte, 00 to 5A for instance. The default
    // -1 matches no address.
    if (address + i == faults_.corrupt_write) v = static_cast<std::uint8_t>(v ^ 0x5A);
    memory_[static_cast<std::size_t>(address + i)] = v;
  }
  // Not reached by a dropped or rejected block, so those cause no save.
  written_ = true;
  log("G1: " + where);
}
