// A serial device under the port operations: the POSIX back end for real ports and
// pseudo-terminals, the in-memory back end for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "link/link_error.h"

// Where a device delivers what it receives; the port's ring buffer.
class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;
  virtual void received(std::span<const std::uint8_t> bytes) = 0;
  // The device is gone (cable pulled, far end closed): every wait ends at once.
  virtual void device_lost() = 0;
  // How many more bytes the receiver awaits before it wants to be woken: a device that
  // knows its line's pace may gather that many before it delivers again. 0: none awaited.
  virtual std::size_t awaited() { return 0; }
  // Nothing more has arrived for a while: a receiver waiting for more than has come takes
  // what has.
  virtual void line_quiet() {}
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Opens the device, asserts its modem-control outputs and starts delivering received
  // bytes to `sink`; otherwise says why the device cannot be opened.
  virtual LinkError start(ReceiveSink& sink) = 0;
  // Stops reception and gives the device back. Safe to call twice.
  virtual void stop() = 0;
  // Bit rate and framing: 5 to 8 data bits, 1 or 2 stop bits, parity 'N', 'O' or 'E'.
  virtual bool set_line(int bit_rate, int data_bits, int stop_bits, char parity) = 0;
  // Sends the bytes and returns once they have left the device (none), or when the
  // transmitter has not taken them within its bound (transmit_timeout), or the device has
  // gone (device_lost).
  virtual LinkError send(std::span<const std::uint8_t> bytes) = 0;
  // After start() said busy: the process that holds the device, 0 when it is not known.
  virtual int holder_pid() const { return 0; }
  // The system's error (errno) behind the latest failure of start, send or reception; 0
  // when there was none or the device has no such errors (a test's line).
  virtual int os_error() const { return 0; }
  // Hundredths of a second the device itself adds to every answer (a network's round
  // trip), on top of the protocol's time-out for it.
  virtual int answer_allowance() const { return 0; }
  // The open device's file descriptor (on Windows its handle, whose 32 significant bits an
  // int holds), for the handler of a crash, which ends the radio session on it with one
  // last write; -1 for a device without one.
  virtual int descriptor() const { return -1; }
};
