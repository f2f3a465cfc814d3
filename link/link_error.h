// What went wrong on the radio link: one kind for every failure of a port, protocol, transfer
// or session call, and a short text for each, as strerror gives one for errno. The messages
// the programs show the technician stay their own; the text says the cause where a program
// wants to add it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

enum class LinkError : std::uint8_t {
  none,
  // The port could not be opened.
  no_device,          // no such device
  permission_denied,  // the user may not open it
  busy,               // another program holds it
  not_a_terminal,     // it exists but is not a serial device
  own_terminal,       // it is the terminal the program runs in, not a radio's port
  open_failed,        // any other reason the device could not be set up
  // A port on a serial server could not be reached.
  host_not_found,     // the server's name does not resolve
  connection_refused, // nothing listens at the server's port
  no_connection,      // no connection within the time-out (unreachable, no answer)
  option_refused,     // the server refused or never answered the serial-port control option
  // The port.
  not_open,           // the port is not open
  bad_line,           // a bit rate or framing the device does not take
  timed_out,          // no character arrived within the time-out
  overflow,           // more than the ring holds arrived unread; unread bytes were lost
  device_lost,        // the device vanished (cable pulled, far end closed)
  transmit_timeout,   // the transmitter did not take the characters within its bound
  // The radio.
  no_wake,            // the radio did not answer the wake call
  bad_answer,         // an answer character that is not an upper-case hexadecimal digit
  bad_request,        // a count or address the command cannot carry
  mismatch,           // the memory read back differs from the image
  other_radio,        // the radio on the cable is not the one that was read
  no_identification,  // the radio answered "G2" with nothing
  cancelled,          // stopped on request between blocks
};

const char* link_error_text(LinkError error);

// What every port, protocol, transfer and session call returns: none, or a failure of the
// link with its cause kept, taken where it happened: what failed, the system's error behind
// it (errno; 0 for a failure the system did not give, such as a time-out or a garbled
// answer) and the device it happened on, as the technician named it (empty for a test's
// line).
struct LinkFailure {
  LinkError error = LinkError::none;
  int os_error = 0;
  std::string device;
  bool ok() const { return error == LinkError::none; }
  bool failed() const { return error != LinkError::none; }
  bool operator==(const LinkFailure&) const = default;
  // Whether it is a failure of this kind, whatever its cause.
  friend bool operator==(const LinkFailure& failure, LinkError error) { return failure.error == error; }
};

// Whether the system can be behind this failure (the device could not be opened or set
// up, or went away), so that an errno belongs with it.
bool link_error_has_os_cause(LinkError error);

// "DEVICE: TEXT (the system's text)", each part when known, for logs and traces.
std::string link_failure_text(const LinkFailure& failure);

// Cause of a device that could not be opened, from open()'s errno.
LinkError link_error_from_errno(int error_number);

// The texts, for logs and test output.
std::ostream& operator<<(std::ostream& out, LinkError error);
std::ostream& operator<<(std::ostream& out, const LinkFailure& failure);
