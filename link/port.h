// A serial port: the device a source names (device.h), with a 12288-byte receive
// ring that a background receiver fills while the port is open, receives with time-outs in
// hundredths of a second, sends that wait for the transmitter, and delays.
//
// The port is an object handed explicitly to every operation, and it carries what they
// share: the device, where the link's messages go and the clock they wait on. A radio
// session owns one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/clock.h"
#include "link/link_error.h"
#include "link/link_events.h"
#include "common/radio_wire.h"
#include "link/device.h"
#include "link/serial_device.h"

inline constexpr int PORT_RING_SIZE = 12288;

// A received byte, or why none came: timed_out, or a fault (the ring overflowed so unread
// bytes were lost, the device vanished, the port is not open).
struct PortByte {
  LinkFailure failure;
  std::uint8_t value = 0;
  bool ok() const { return failure.ok(); }
};

class PortRing;
class PortTrace;

class SerialPort {
 public:
  // The port on the device `source` gives (device.h), waking the radio with the wake and
  // ready bytes `wire`; the link's messages about it go to `events` (standard error when
  // null); its time-outs, pauses and trace times are on `clock` (the program's,
  // system_link_clock(), when null). Nothing is opened yet.
  explicit SerialPort(DeviceSource source, LinkEvents* events = nullptr, WireBytes wire = {},
                      LinkClock* clock = nullptr);
  // Closes the port.
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // The device it opens, as the technician gave it, for messages and logs; empty for a
  // device a test made.
  const std::string& device_name() const { return source_.name; }
  // Where the link's messages about this port go.
  LinkEvents& events() const { return events_ != nullptr ? *events_ : stderr_link_events(); }
  // The wake and ready bytes of the radio on this port.
  const WireBytes& wire_bytes() const { return wire_; }
  // The clock of every wait on this port.
  LinkClock& clock() const { return clock_; }

  // Opens the device; otherwise the cause with the system's error of the failed open, and
  // for a busy device its holder (holder_pid). Shows nothing. Opening an open port does
  // nothing.
  LinkFailure open();
  // Stops reception and gives the device back. Quiet, and safe to call twice.
  void close();
  bool is_open() const;
  // After open() said busy: the process that holds the device, 0 when not known.
  int holder_pid() const { return holder_pid_; }
  // The failure `error` of a call on this port, as the call has just met it: with the
  // system's error behind it where the system can be behind it (the latest the open device
  // gave) and the device's name. A failure of none is no failure.
  LinkFailure failure(LinkError error) const;

  // Every byte sent and received goes to `trace` as well while it is set (null: none);
  // set it while the port is closed. The trace outlives the port's use of it.
  void set_trace(PortTrace* trace) { trace_ = trace; }
  PortTrace* trace() const { return trace_; }

  PortRing& ring() { return *ring_; }
  SerialDevice* device() { return device_.get(); }
  // The port's slot in the table a crash signal ends the sessions from (crash_guard.h);
  // -1 when it has none.
  int crash_slot() const { return crash_slot_; }

 private:
  DeviceSource source_;
  LinkEvents* events_ = nullptr;
  WireBytes wire_;
  LinkClock& clock_;
  std::unique_ptr<PortRing> ring_;
  std::unique_ptr<SerialDevice> device_;
  int holder_pid_ = 0;
  PortTrace* trace_ = nullptr;
  int crash_slot_ = -1;
};

// How to reach a radio on another port, said wherever a port could not be used. Two
// sentences, so that a box short of room keeps the first.
inline constexpr const char* PORT_CHOICE_HINT =
    "Choose another with --port. radioimage ports lists them.";
// "DEVICE is in use by another program (pid N)." (the pid when known).
std::string port_in_use_text(const std::string& device, int pid);
// What the second line of "Failed to initialize Comm Port." says: the device, the cause
// and how to choose another.
std::string port_open_failure_text(const std::string& device, LinkError cause, int pid);

LinkFailure port_set_line(SerialPort& port, int divisor, int data_code, int stop_code,
                          int parity_code);
// Waits for the transmitter, bounded.
LinkFailure port_send_byte(SerialPort& port, std::uint8_t byte);
// Sends the text as one write and one drain; an empty text is a bad_request.
LinkFailure port_send_string(SerialPort& port, const char* text);
int port_pending(SerialPort& port);
// Waits up to `timeout` hundredths for the next byte; a time-out of 0 takes only a byte
// that is waiting already. An overflowed ring fails every receive until port_flush.
PortByte port_receive_byte(SerialPort& port, int timeout);
// Up to `length` bytes into `buffer`, ending early at a byte with bit 7 set or a failed
// receive; a NUL follows them. Returns their number.
int port_receive_reply(SerialPort& port, char* buffer, int length, int timeout);
// The next `count` bytes belong to one answer: a receive that finds none waiting is woken
// once as many have arrived as are still to come (a line of the answer at most), when the
// line falls quiet, at its time-out or on a fault, not for each byte. It changes no result
// of a receive; a time-out or a flush forgets it.
void port_expect(SerialPort& port, int count);
// Discards every unread byte and clears an overflow.
void port_flush(SerialPort& port);
// Pauses for `hundredths` on the port's clock.
void delay(SerialPort& port, int hundredths);
