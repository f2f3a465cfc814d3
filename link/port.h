// Serial port operations: COM1 and COM2, each with a 12288-byte receive ring that a
// background receiver fills while the port is open, receives with time-outs in hundredths
// of a second, sends that wait for the transmitter, and delays.
//
// port_open and port_close take the settings file's port number (2 selects COM2, any other
// value COM1); everything else takes the port index, 0 for COM1 and 1 for COM2.
#pragma once

#include <cstdint>
#include <string>

#include "link/link_error.h"
#include "link/serial_device.h"

inline constexpr int PORT_RING_SIZE = 12288;

// A received byte, or why none came: timed_out, or a fault (the ring overflowed so unread
// bytes were lost, the device vanished, the port is not open).
struct PortByte {
  LinkError error = LinkError::none;
  std::uint8_t value = 0;
  bool ok() const { return error == LinkError::none; }
};

// Opens the port; on failure shows "Failed to initialize Comm Port." with the device and
// the cause as the second line, and returns the cause.
LinkError port_open(int port);

// How to reach a radio on another port, said wherever a port could not be used.
// Two sentences, so that a box short of room keeps the first.
inline constexpr const char* PORT_CHOICE_HINT =
    "Choose another with --port. radioimage ports lists them.";
// "DEVICE is in use by another program (pid N)." (the pid when known).
std::string port_in_use_text(const std::string& device, int pid);
// What the second line of "Failed to initialize Comm Port." says: the device, the cause
// and how to choose another.
std::string port_open_failure_text(const std::string& device, LinkError cause, int pid);
void port_close(int port);
// Closes every open port without messages. Safe to call more than once and from an exit
// path (atexit, after a signal has been noted); not from inside a signal handler.
void port_close_all();

LinkError port_set_line(int index, int divisor, int data_code, int stop_code, int parity_code);
// Waits for the transmitter, bounded.
LinkError port_send_byte(int index, std::uint8_t byte);
// Sends the text as one write and one drain; an empty text is a bad_request.
LinkError port_send_string(int index, const char* text);
int port_pending(int index);
// The next unread byte, or 0 when none is waiting (or the ring overflowed).
int port_read_buffered(int index);
// Waits up to `timeout` hundredths for the next byte; a time-out of 0 takes only a byte
// that is waiting already. An overflowed ring fails every receive until port_flush.
PortByte port_receive_byte(int index, int timeout);
// Up to `length` bytes into `buffer`, ending early at a byte with bit 7 set or a failed
// receive; a NUL follows them. Returns their number.
int port_receive_reply(int index, char* buffer, int length, int timeout);
// Discards every unread byte and clears an overflow.
void port_flush(int index);
void delay(int hundredths);

// The device a port index opens, for messages; empty for a device a test chose.
std::string port_device_name(int index);
// Chooses the device the ports open; nullptr restores the POSIX serial device.
void port_set_device_factory(SerialDeviceFactory factory, void* context);
