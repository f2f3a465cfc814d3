#include "link/radio_protocol.h"

#include <cstdio>
#include <string>

#include "link/link_ui.h"
#include "link/port.h"

namespace {

constexpr const char* kReadFailed = "Read failed. Check Connection.";

// Set once at start-up, before any session, from the program's options and environment.
WireBytes g_wire_bytes;

bool cancelled(const TransferControl* control) {
  return control != nullptr && control->cancel != nullptr && control->cancel->load();
}

void report(const TransferControl* control, int done, int total) {
  if (control != nullptr && control->progress) control->progress(done, total);
}

// A read that ran into a port fault says which, below the usual text; a plain time-out
// shows the text alone.
int read_failed(int index) {
  const char* cause = nullptr;
  switch (port_error(index)) {
    case PortError::overflow: cause = "Receive buffer overflow."; break;
    case PortError::device_lost: cause = "Serial device disconnected."; break;
    case PortError::transmit_timeout: cause = "Transmitter not ready."; break;
    default: break;
  }
  link_message(kReadFailed, MSG_CONTINUE, cause);
  return RADIO_FAILED;
}

}  // namespace

int radio_hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void radio_set_wire_bytes(const WireBytes& bytes) { g_wire_bytes = bytes; }
WireBytes radio_wire_bytes() { return g_wire_bytes; }

void radio_set_line(int index) { port_set_line(index, RADIO_LINE_DIVISOR, 3, 0, 0); }

int radio_wake(int index) {
  port_flush(index);
  for (int round = 0; round < 2; ++round) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (port_send_byte(index, g_wire_bytes.wake) == 0) {
        if (port_error(index) == PortError::device_lost) return 0;
        continue;
      }
      const int c = port_receive_byte(index, RADIO_CHAR_TIMEOUT);
      if (c == g_wire_bytes.ready) return 1;
      // A vanished device will not answer a later attempt either.
      if (c == PORT_FAULT && port_error(index) == PortError::device_lost) return 0;
    }
  }
  return 0;
}

int radio_identify(int index, char text[3]) {
  text[0] = '\0';
  if (port_send_string(index, "G2") == 0) return 1;
  port_receive_reply(index, text, 2, RADIO_CHAR_TIMEOUT);
  return 1;
}

int radio_read_block(int index, int address, int count, std::uint8_t* image, int timeout) {
  if (count <= 0 || address < 0 || address + count > static_cast<int>(RADIO_MEMORY_SIZE))
    return RADIO_FAILED;
  char command[16];
  std::snprintf(command, sizeof command, "G4%02X%04X", static_cast<unsigned>(count),
                static_cast<unsigned>(address));
  if (port_send_string(index, command) == 0) return read_failed(index);
  for (int i = 0; i < count; ++i) {
    const int high = radio_hex_digit(port_receive_byte(index, timeout));
    if (high < 0) return read_failed(index);
    const int low = radio_hex_digit(port_receive_byte(index, timeout));
    if (low < 0) return read_failed(index);
    image[address + i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return count;
}

int radio_read_memory(int index, std::uint8_t* buffer, int count, int timeout,
                      const TransferControl* control) {
  if (count < 0 || count > static_cast<int>(RADIO_MEMORY_SIZE)) return RADIO_FAILED;
  if (port_send_string(index, "G3") == 0) return read_failed(index);
  int stored = 0;
  int reported = -1;
  while (stored < count) {
    if (stored % static_cast<int>(RADIO_BLOCK_SIZE) == 0 && stored != reported) {
      reported = stored;
      report(control, stored, count);
      if (cancelled(control)) return RADIO_CANCELLED;
    }
    const int first = port_receive_byte(index, timeout);
    if (first < 0) return read_failed(index);
    if (first == '\r' || first == '\n') continue;
    const int second = port_receive_byte(index, timeout);
    if (second < 0) return read_failed(index);
    if (second == '\r' || second == '\n') continue;  // the pair starts again
    const int high = radio_hex_digit(first);
    const int low = radio_hex_digit(second);
    if (high < 0 || low < 0) return read_failed(index);
    buffer[stored++] = static_cast<std::uint8_t>(high * 16 + low);
  }
  report(control, stored, count);
  // The two closing characters, then the pause the radio needs after a read.
  port_receive_byte(index, timeout);
  port_receive_byte(index, timeout);
  delay(timeout);
  return count;
}

void radio_format_write_block(const std::uint8_t* data, int count, int address, char* text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  const unsigned c = count > 255 || count < 0 ? 0u : static_cast<unsigned>(count);
  const auto a = static_cast<unsigned>(address) & 0xFFFFu;
  std::size_t n = 0;
  text[n++] = 'G';
  text[n++] = '1';
  text[n++] = digits[(c >> 4) & 0xF];
  text[n++] = digits[c & 0xF];
  for (int shift = 12; shift >= 0; shift -= 4) text[n++] = digits[(a >> shift) & 0xF];
  for (int i = 0; i < count; ++i) {
    text[n++] = digits[data[i] >> 4];
    text[n++] = digits[data[i] & 0xF];
  }
  text[n] = '\0';
}

int radio_write_image(int index, const std::uint8_t* image, int /*length*/,
                      const TransferControl* control) {
  constexpr int blocks = static_cast<int>(RADIO_BLOCK_COUNT);
  constexpr int size = static_cast<int>(RADIO_BLOCK_SIZE);
  char text[radio_write_text_length(RADIO_BLOCK_SIZE) + 1];
  for (int k = 0; k < blocks; ++k) {
    report(control, k, blocks);
    if (cancelled(control)) return RADIO_CANCELLED;
    radio_format_write_block(image + size * k, size, size * k, text);
    if (port_send_string(index, text) == 0) return RADIO_SEND_FAILED;
    delay(RADIO_BLOCK_PAUSE);
  }
  report(control, blocks, blocks);
  return 1;
}

int radio_prepare_reads(int index, std::uint8_t* image) {
  const int header = radio_read_block(index, 0x0000, 10, image, RADIO_CHAR_TIMEOUT);
  if (header < 0) return header;
  const int tracking = radio_read_block(index, 0x07E0, 31, image, RADIO_CHAR_TIMEOUT);
  if (tracking < 0) return tracking;
  return radio_read_block(index, 0x0623, 1, image, RADIO_CHAR_TIMEOUT);
}

void radio_end_session(int index) { port_send_string(index, "G9"); }
