// A serial device under the port operations: the POSIX back end for real ports and
// pseudo-terminals, the in-memory back end for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Where a device delivers what it receives; the port's ring buffer.
class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;
  virtual void received(std::span<const std::uint8_t> bytes) = 0;
  // The device is gone (cable pulled, far end closed): every wait ends at once.
  virtual void device_lost() = 0;
};

enum class SendStatus { ok, timed_out, device_lost };

// Faults of a port, including why it could not be opened; port_error_text names each.
enum class PortError {
  none,
  not_open,
  overflow,
  device_lost,
  transmit_timeout,
  no_such_device,     // the device does not exist
  permission_denied,  // the user may not open it
  busy,               // another program holds it
  not_serial_device,  // it exists but is no terminal device
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Opens the device, asserts its modem-control outputs and starts delivering received
  // bytes to `sink`. False when the device does not exist or cannot be opened.
  virtual bool start(ReceiveSink& sink) = 0;
  // Stops reception and gives the device back. Safe to call twice.
  virtual void stop() = 0;
  // Bit rate and framing: 5 to 8 data bits, 1 or 2 stop bits, parity 'N', 'O' or 'E'.
  virtual bool set_line(int bit_rate, int data_bits, int stop_bits, char parity) = 0;
  // Sends the bytes and returns once they have left the device, or when the transmitter
  // has not taken them within its bound.
  virtual SendStatus send(std::span<const std::uint8_t> bytes) = 0;
  // After a failed start: why, and the name of the device (empty when it has none).
  virtual PortError open_error() const { return PortError::no_such_device; }
  virtual std::string name() const { return {}; }
};

// Makes the device for a port index (0 for COM1, 1 for COM2).
using SerialDeviceFactory = std::unique_ptr<SerialDevice> (*)(int index, void* context);
