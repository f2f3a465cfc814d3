// In-memory serial device for tests: records every send and lets the test, or a responder
// standing in for the radio, deliver bytes to the port as if they had been received.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "link/port.h"
#include "link/serial_device.h"

class MemoryLine {
 public:
  // Called with each send while the port is open; may call deliver().
  using Responder = std::function<void(std::span<const std::uint8_t> sent, MemoryLine& line)>;

  // A port opened on the line (source()) must be closed before the line goes.
  MemoryLine() = default;
  MemoryLine(const MemoryLine&) = delete;
  MemoryLine& operator=(const MemoryLine&) = delete;

  // The line as the device of a port or session; several lines give several sessions
  // each its own radio.
  DeviceSource source();

  void set_responder(Responder responder);
  // Bytes "from the radio" into the open port's ring; dropped when no port is open.
  void deliver(std::span<const std::uint8_t> bytes);
  void deliver(const std::string& text);
  // The cable is pulled: the port sees its device vanish and sends fail; the device gives
  // `os_error` as the system's error behind it, as a real one does (EIO for an adapter
  // pulled out), 0 for none.
  void vanish(int os_error = 0);
  // The device cannot be opened (the port does not exist).
  void set_missing(bool missing) { open_error_ = missing ? LinkError::no_device : LinkError::none; }
  // The device cannot be opened for this reason; none opens it again.
  void set_open_error(LinkError error) { open_error_ = error; }
  // The transmitter never drains: sends fail after their bound.
  void set_transmitter_stuck(bool stuck) { stuck_ = stuck; }

  // Everything sent so far, and each send call on its own.
  std::string sent() const;
  std::vector<std::string> sends() const;
  void clear_sent();

  int opens() const { return opens_; }
  int line_bit_rate() const { return bit_rate_; }
  int line_data_bits() const { return data_bits_; }

  class Device;  // the SerialDevice the ports open on this line

 private:

  mutable std::mutex mutex_;
  Responder responder_;
  std::vector<std::string> sends_;
  ReceiveSink* sink_ = nullptr;
  LinkError open_error_ = LinkError::none;
  bool stuck_ = false;
  bool vanished_ = false;
  int os_error_ = 0;  // the system's error of the vanished device
  int opens_ = 0;
  int bit_rate_ = 0;
  int data_bits_ = 0;
};
