// Serial port operations: COM1 and COM2, each with a 12288-byte receive ring that a
// background receiver fills while the port is open, receives with time-outs in hundredths
// of a second, sends that wait for the transmitter, and delays.
//
// port_open and port_close take the settings file's port number (2 selects COM2, any other
// value COM1); everything else takes the port index, 0 for COM1 and 1 for COM2.
#pragma once

#include <cstdint>

#include "link/serial_device.h"

inline constexpr int PORT_RING_SIZE = 12288;

// Results of port_receive_byte besides a byte.
inline constexpr int PORT_TIMEOUT = -1;
// The receive failed for a reason other than a time-out: the ring overflowed (more than
// PORT_RING_SIZE unread bytes, so unread data were lost), the device vanished, or the port
// is not open. port_error tells which.
inline constexpr int PORT_FAULT = -2;


// Opens the port's device. When it cannot be opened: "Failed to initialize Comm Port." with
// the device and the cause as the second line, port_error tells the cause, and 0.
int port_open(int port);
int port_close(int port);
// Closes every open port without messages. Safe to call more than once and from an exit
// path (atexit, after a signal has been noted); not from inside a signal handler.
void port_close_all();

int port_set_line(int index, int divisor, int data_code, int stop_code, int parity_code);
// Waits for the transmitter, bounded; 1 when the byte left, 0 when it did not.
int port_send_byte(int index, std::uint8_t byte);
// Sends the text as one write and one drain; returns the characters sent (0 on failure).
int port_send_string(int index, const char* text);
int port_pending(int index);
int port_read_buffered(int index);
int port_receive_byte(int index, int timeout);
int port_receive_reply(int index, char* buffer, int length, int timeout);
void port_flush(int index);
void delay(int hundredths);

// The last fault met on the port; port_flush clears an overflow, port_open everything.
PortError port_error(int index);
const char* port_error_text(PortError error);

// Ring positions, for tests of the wrap.
struct PortRingState {
  int write_index = 0;
  int read_index = 0;
  int count = 0;
};
PortRingState port_ring_state(int index);

// Holds a port open for one radio session and closes it on every way out of the scope.
class PortSession {
 public:
  explicit PortSession(int port) : port_(port), open_(port_open(port) == 1) {}
  ~PortSession() {
    if (open_) port_close(port_);
  }
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;
  bool is_open() const { return open_; }

 private:
  int port_;
  bool open_;
};

// Chooses the device the ports open; nullptr restores the POSIX serial device.
void port_set_device_factory(SerialDeviceFactory factory, void* context);
