/*
 * Turns the radio's commands into bytes on a serial port and its hexadecimal answers back into
 * bytes of memory. The reading calls send a command, then combine two digits into each byte and
 * store it at once, so a read that fails midway leaves the earlier bytes in the caller's buffer.
 * The writing calls format a command, send it and look for no answer; a pause after each block
 * sets their pace. Long transfers report progress and look at the cancel flag at block boundaries,
 * through the same two helpers.
 */
#include "link/radio_protocol.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "common/radio_memory.h"
#include "link/crash_guard.h"
#include "link/link_events.h"
#include "link/port.h"

namespace {

constexpr const char* kReadFailed = "Read failed. Check Connection.";

// A transfer without a control, or with one that has no flag, counts as not cancelled.
bool cancelled(const TransferControl* control) {
  return control != nullptr && control->cancel != nullptr && control->cancel->load();
}

// The callback is tested as well as the control, because calling an empty std::function throws.
void report(const TransferControl* control, int done, int total) {
  if (control != nullptr && control->progress) control->progress(done, total);
}

// A read that ran into a port fault says which, below the usual text; a plain time-out or
// a garbled answer shows the text alone.
LinkFailure read_failed(SerialPort& port, LinkFailure failure) {
  const LinkError error = failure.error;
  const bool port_fault = error == LinkError::overflow || error == LinkError::device_lost ||
                          error == LinkError::transmit_timeout;
  link_message(port.events(), kReadFailed, LINK_WAIT_KEY, port_fault ? link_error_text(error) : nullptr);
  return failure;
}

// One hexadecimal digit of an answer, or the failure to get one.
LinkFailure receive_digit(SerialPort& port, int timeout, int& digit) {
  PortByte c = port_receive_byte(port, timeout);
  if (!c.ok()) return std::move(c.failure);
  // A character that is no digit leaves -1 here, so callers must check the returned failure before
  // they use the digit.
  digit = radio_hex_digit(c.value);
  return digit < 0 ? port.failure(LinkError::bad_answer) : LinkFailure{};
}

}  // namespace

// Takes an int so that a value above a byte is refused rather than cut down to one. 'C' gives 'C'
// - 'A' + 10 = 12; lower case gives -1.
int radio_hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

LinkFailure radio_set_line(SerialPort& port) { return port_set_line(port, RADIO_LINE_DIVISOR, 3, 0, 0); }

LinkFailure radio_wake(SerialPort& port, const std::atomic<bool>* stop) {
  // The ready answer is awaited in short slices, so that a stop request ends a wake at
  // once rather than after every call has timed out.
  constexpr int SLICE = 10;
  const auto stopping = [stop] { return stop != nullptr && stop->load(); };
  const WireBytes wire = port.wire_bytes();
  // Bytes left from earlier traffic would be read as the answer to the first call and end it.
  port_flush(port);
  // The rounds have no step of their own between them: together they make up to six calls in a
  // row.
  for (int round = 0; round < 2; ++round) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (stopping()) return port.failure(LinkError::cancelled);
      LinkFailure sent = port_send_byte(port, wire.wake);
      // A vanished device will not answer a later attempt either.
      if (sent.error == LinkError::device_lost) return sent;
      // Any other send failure uses up this attempt without a wait for an answer.
      if (sent.failed()) continue;
      // The last slice is cut to what remains, so the slices add up to the time-out exactly: 25
      // would be waited as 10, 10 and 5.
      for (int waited = 0; waited < RADIO_CHAR_TIMEOUT; waited += SLICE) {
        PortByte c = port_receive_byte(port, std::min(SLICE, RADIO_CHAR_TIMEOUT - waited));
        if (c.ok() && c.value == wire.ready) return {};
        if (c.failure.error == LinkError::device_lost) return std::move(c.failure);
        if (c.ok() || c.failure.error != LinkError::timed_out) break;  // another answer ends the call
        // Looked at only after an empty slice, so a ready answer that has arrived wins over a stop
        // request.
        if (stopping()) return port.failure(LinkError::cancelled);
      }
    }
  }
  return port.failure(LinkError::no_wake);
}

LinkFailure radio_identify(SerialPort& port, char text[3]) {
  // Set before the send, so that the caller finds an empty text even when the command fails.
  text[0] = '\0';
  if (LinkFailure sent = port_send_string(port, "G2"); sent.failed()) return sent;
  // The outcome is not examined: a short or absent answer shows only in the length of the text.
  port_receive_reply(port, text, 2, RADIO_CHAR_TIMEOUT);
  return {};
}

LinkFailure radio_read_block(SerialPort& port, int address, int count, std::uint8_t* image,
                             int timeout) {
  constexpr int MAX_COUNT = 0xFF;  // two hexadecimal digits
  // The end may touch the memory size but not pass it: with 2048 bytes, 1793 + 255 is accepted and
  // 2047 + 2 is not. A refusal sends nothing and shows no message.
  if (count <= 0 || count > MAX_COUNT || address < 0 ||
      address + count > static_cast<int>(RADIO_MEMORY_SIZE))
    return port.failure(LinkError::bad_request);
  char command[24];  // room for any two unsigned values
  // 31 bytes from address 2016 give "G41F07E0".
  std::snprintf(command, sizeof command, "G4%02X%04X", static_cast<unsigned>(count),
                static_cast<unsigned>(address));
  port_expect(port, 2 * count);
  if (LinkFailure sent = port_send_string(port, command); sent.failed())
    return read_failed(port, std::move(sent));
  // Unlike the "G3" read, this one skips no line ends: a carriage return in the answer is a
  // bad_answer.
  for (int i = 0; i < count; ++i) {
    int high = 0, low = 0;
    if (LinkFailure e = receive_digit(port, timeout, high); e.failed())
      return read_failed(port, std::move(e));
    if (LinkFailure e = receive_digit(port, timeout, low); e.failed())
      return read_failed(port, std::move(e));
    image[address + i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return {};
}

LinkFailure radio_read_memory(SerialPort& port, std::uint8_t* buffer, int count, int timeout,
                              const TransferControl* control) {
  if (count < 0 || count > static_cast<int>(RADIO_MEMORY_SIZE))
    return port.failure(LinkError::bad_request);
  port_expect(port, static_cast<int>(radio_read_text_length(static_cast<std::size_t>(count))));
  if (LinkFailure sent = port_send_string(port, "G3"); sent.failed())
    return read_failed(port, std::move(sent));
  int stored = 0;
  // -1 differs from every stored count, so the report for 0 is made.
  int reported = -1;
  while (stored < count) {
    // A skipped line end comes back here with the same count; without the second test it would
    // repeat the report.
    if (stored % static_cast<int>(RADIO_BLOCK_SIZE) == 0 && stored != reported) {
      reported = stored;
      report(control, stored, count);
      // The rest of the answer is not read here.
      if (cancelled(control)) return port.failure(LinkError::cancelled);
    }
    PortByte first = port_receive_byte(port, timeout);
    if (!first.ok()) return read_failed(port, std::move(first.failure));
    if (first.value == '\r' || first.value == '\n') continue;
    PortByte second = port_receive_byte(port, timeout);
    if (!second.ok()) return read_failed(port, std::move(second.failure));
    if (second.value == '\r' || second.value == '\n') continue;  // the pair starts again
    const int high = radio_hex_digit(first.value);
    const int low = radio_hex_digit(second.value);
    if (high < 0 || low < 0) return read_failed(port, port.failure(LinkError::bad_answer));
    buffer[stored++] = static_cast<std::uint8_t>(high * 16 + low);
  }
  // The loop ends before it can report the full count, so that is done here.
  report(control, stored, count);
  // The two closing characters, then the pause the radio needs after a read.
  port_receive_byte(port, timeout);
  // Neither result is checked: every byte is already stored, so a missing closing character does
  // not fail the read.
  port_receive_byte(port, timeout);
  delay(port, timeout);
  return {};
}

void radio_format_write_block(const std::uint8_t* data, int count, int address, char* text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  const unsigned c = count > 255 || count < 0 ? 0u : static_cast<unsigned>(count);
  // Four digits carry 16 bits; higher address bits are dropped.
  const auto a = static_cast<unsigned>(address) & 0xFFFFu;
  std::size_t n = 0;
  text[n++] = 'G';
  text[n++] = '1';
  text[n++] = digits[(c >> 4) & 0xF];
  text[n++] = digits[c & 0xF];
  // Highest digit first: 0x07E0 is written as 0, 7, E, 0.
  for (int shift = 12; shift >= 0; shift -= 4) text[n++] = digits[(a >> shift) & 0xF];
  for (int i = 0; i < count; ++i) {
    text[n++] = digits[data[i] >> 4];
    text[n++] = digits[data[i] & 0xF];
  }
  text[n] = '\0';
}

LinkFailure radio_write_block(SerialPort& port, const std::uint8_t* data, int count,
                              int address) {
  constexpr int MAX_COUNT = 0xFF;  // two hexadecimal digits
  // The address is not checked here, so callers keep it inside the memory; radio_write_image does
  // so through its length check.
  if (count <= 0 || count > MAX_COUNT) return port.failure(LinkError::bad_request);
  char text[radio_write_text_length(MAX_COUNT) + 1];
  radio_format_write_block(data, count, address, text);
  LinkFailure sent = port_send_string(port, text);
  // Counted only once the send has succeeded, so a block that failed to go out is not included.
  if (sent.ok()) crash_guard_block_sent(port.crash_slot());
  return sent;
}

LinkFailure radio_write_image(SerialPort& port, const std::uint8_t* image, int length,
                              const TransferControl* control) {
  constexpr int size = static_cast<int>(RADIO_BLOCK_SIZE);
  if (length <= 0 || length % size != 0 || length > static_cast<int>(RADIO_MEMORY_SIZE))
    return port.failure(LinkError::bad_request);
  const int blocks = length / size;
  crash_guard_write_begins(port.crash_slot(), blocks);
  for (int k = 0; k < blocks; ++k) {
    report(control, k, blocks);
    // Checked before a block is sent, so a cancelled write has sent blocks 0 to k - 1 whole and
    // nothing of block k.
    if (cancelled(control)) return port.failure(LinkError::cancelled);
    if (LinkFailure sent = radio_write_block(port, image + size * k, size, size * k); sent.failed())
      return sent;
    // With no acknowledgement to wait for, this pause alone holds back the next block. It follows
    // the last block too.
    delay(port, RADIO_BLOCK_PAUSE);
  }
  report(control, blocks, blocks);
  return {};
}

// All ranges share one image: each read stores at its own addresses, and the places between them
// keep what the caller put there.
LinkFailure radio_prepare_reads(SerialPort& port, std::uint8_t* image) {
  // Each read stops the preparation when it fails; the result is that of the last one.
  for (const MemoryRange& read : PREPARED_READS) {
    if (LinkFailure e = radio_read_block(port, static_cast<int>(read.address),
                                         static_cast<int>(read.count), image, RADIO_CHAR_TIMEOUT);
        e.failed())
      return e;
  }
  return {};
}

LinkFailure radio_end_session(SerialPort& port) { return port_send_string(port, "G9"); }
