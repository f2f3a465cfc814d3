// The command protocol spoken with the radio: wake, "G2" identify, "G4" block reads, "G3"
// memory read, "G1" block writes and "G9" end. The PC leads; memory travels as upper-case
// hexadecimal text; writes are not acknowledged. Every call returns none or the failure
// with its cause (link_error.h), taken where it happened.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "link/link_error.h"
#include "link/port.h"
#include "common/radio_wire.h"

// Optional control of a long transfer. The progress callback gets (done, total): blocks
// written of 64 for a write, bytes read of the count for a memory read. The cancel flag is
// checked between blocks; a set flag ends the transfer with LinkError::cancelled. The flag may be
// set from a signal handler (std::atomic<bool> is lock-free).
struct TransferControl {
  std::function<void(int done, int total)> progress;
  const std::atomic<bool>* cancel = nullptr;
};

LinkFailure radio_set_line(SerialPort& port);
// Wakes the radio: up to two rounds of three wake calls, each waiting for the ready answer,
// with the port's wake and ready bytes.
// no_wake when none came, device_lost at once when the device has gone, cancelled as soon
// as `stop` is set.
LinkFailure radio_wake(SerialPort& port, const std::atomic<bool>* stop = nullptr);
// "G2": the identification text, at most two characters, NUL-terminated (empty when the
// radio gave none). Fails only when the command cannot be sent.
LinkFailure radio_identify(SerialPort& port, char text[3]);
// "G4": `count` bytes (1 to 255, what the two-digit count carries) from `address` into
// image[address] onward. A failed read shows "Read failed. Check Connection.".
LinkFailure radio_read_block(SerialPort& port, int address, int count, std::uint8_t* image,
                             int timeout);
// "G3": the first `count` bytes of memory into `buffer`, then the closing characters and
// the pause the radio needs after a read.
LinkFailure radio_read_memory(SerialPort& port, std::uint8_t* buffer, int count, int timeout,
                              const TransferControl* control = nullptr);
// Writes the text of one "G1" command into `text`, which holds 2 × count + 9 characters.
void radio_format_write_block(const std::uint8_t* data, int count, int address, char* text);
// One "G1" command: `count` bytes (1 to 255) of `data` to `address`, without a pause. Every
// write goes through it, so that a crash can say how many blocks went out.
LinkFailure radio_write_block(SerialPort& port, const std::uint8_t* data, int count,
                              int address);
// "G1" block by block: the first `length` bytes of `image` (whole blocks, at most the
// memory size) to the same addresses, with the pause the radio needs after each.
LinkFailure radio_write_image(SerialPort& port, const std::uint8_t* image, int length,
                              const TransferControl* control = nullptr);
// Header bytes 0 to 9, the tracking block without its checksum and byte 1571.
LinkFailure radio_prepare_reads(SerialPort& port, std::uint8_t* image);
// "G9".
LinkFailure radio_end_session(SerialPort& port);

// Value of one received hexadecimal digit: "0" to "9" and "A" to "F"; -1 for anything else.
int radio_hex_digit(int c);
