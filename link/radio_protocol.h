// The command protocol spoken with the radio: wake, "G2" identify, "G4" block reads, "G3"
// memory read, "G1" block writes and "G9" end. The PC leads; memory travels as upper-case
// hexadecimal text; writes are not acknowledged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "link/radio_wire.h"

// Results besides a count or 1.
inline constexpr int RADIO_FAILED = -3;       // no wake, or a read that missed a character
inline constexpr int RADIO_SEND_FAILED = -4;  // a command could not be sent (port fault)
inline constexpr int RADIO_CANCELLED = -5;    // stopped on request between blocks

// Optional control of a long transfer. The progress callback gets (done, total): blocks
// written of 64 for a write, bytes read of the count for a memory read. The cancel flag is
// checked between blocks; a set flag ends the transfer with RADIO_CANCELLED. The flag may be
// set from a signal handler (std::atomic<bool> is lock-free).
struct TransferControl {
  std::function<void(int done, int total)> progress;
  const std::atomic<bool>* cancel = nullptr;
};

// The wake and ready bytes the link uses from now on (see wire_bytes_setting); the defaults
// until a program sets others.
void radio_set_wire_bytes(const WireBytes& bytes);
WireBytes radio_wire_bytes();

void radio_set_line(int index);
int radio_wake(int index);
int radio_identify(int index, char text[3]);
int radio_read_block(int index, int address, int count, std::uint8_t* image, int timeout);
int radio_read_memory(int index, std::uint8_t* buffer, int count, int timeout,
                      const TransferControl* control = nullptr);
// Writes the text of one "G1" command into `text`, which holds 2 × count + 9 characters.
void radio_format_write_block(const std::uint8_t* data, int count, int address, char* text);
int radio_write_image(int index, const std::uint8_t* image, int length,
                      const TransferControl* control = nullptr);
int radio_prepare_reads(int index, std::uint8_t* image);
void radio_end_session(int index);

// Value of one received hexadecimal digit: "0" to "9" and "A" to "F"; -1 for anything else.
int radio_hex_digit(int c);
