/*
 * Gives each link failure its words and sorts system error numbers into failure kinds. A back
 * end's errno becomes a LinkError through link_error_from_errno, and link_failure_text later joins
 * device, kind and system text into one line. The stream operators go through the same functions,
 * so logs and test output read alike.
 */
#include "link/link_error.h"

#include <cerrno>
#include <cstring>
#include <ostream>

const char* link_error_text(LinkError error) {
  // There is no default here, so a compiler can warn when a new kind has no text; the return after
  // the switch serves values outside the enumeration.
  switch (error) {
    case LinkError::none: return "No fault.";
    case LinkError::no_device: return "No such device.";
    case LinkError::permission_denied: return "Permission denied.";
    case LinkError::busy: return "Device busy.";
    case LinkError::not_a_terminal: return "Not a serial device.";
    case LinkError::own_terminal: return "This is the terminal the program runs in, not a radio's port.";
    case LinkError::open_failed: return "Device cannot be set up.";
    case LinkError::host_not_found: return "Server name not found.";
    case LinkError::connection_refused: return "Connection refused by the server.";
    case LinkError::no_connection: return "No connection to the server in time.";
    case LinkError::option_refused: return "The server refused the serial port settings.";
    case LinkError::not_open: return "Port not open.";
    case LinkError::bad_line: return "Line setting not supported.";
    case LinkError::timed_out: return "No answer in time.";
    case LinkError::overflow: return "Receive buffer overflow.";
    case LinkError::device_lost: return "Serial device disconnected.";
    case LinkError::transmit_timeout: return "Transmitter not ready.";
    case LinkError::no_wake: return "Radio did not answer.";
    case LinkError::bad_answer: return "Garbled answer from the radio.";
    case LinkError::bad_request: return "Request out of range.";
    case LinkError::mismatch: return "Radio memory differs from the image.";
    case LinkError::other_radio: return "Not the radio that was read.";
    case LinkError::no_identification: return "The radio did not identify itself.";
    case LinkError::cancelled: return "Stopped on request.";
  }
  return "Unknown fault.";
}

bool link_error_has_os_cause(LinkError error) {
  // These are the kinds link_error_from_errno can return, plus device_lost. A kind added later
  // counts as having no system cause until it is listed here.
  switch (error) {
    case LinkError::no_device:
    case LinkError::permission_denied:
    case LinkError::busy:
    case LinkError::not_a_terminal:
    case LinkError::open_failed:
    case LinkError::device_lost:
      return true;
    default:
      return false;
  }
}

std::string link_failure_text(const LinkFailure& failure) {
  std::string text = failure.device.empty() ? std::string() : failure.device + ": ";
  text += link_error_text(failure.error);
  // 0 means the system gave no error, and strerror(0) would add a misleading success text. With
  // device "/dev/ttyUSB0", kind busy and os_error 0 the result is "/dev/ttyUSB0: Device busy."
  if (failure.os_error != 0) text += std::string(" (") + std::strerror(failure.os_error) + ")";
  return text;
}

LinkError link_error_from_errno(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return LinkError::no_device;
    case EACCES:
    case EPERM:
    case EROFS:
      return LinkError::permission_denied;
    case EBUSY:
    case EAGAIN:
      return LinkError::busy;
    case ENOTTY:
    case EISDIR:
      return LinkError::not_a_terminal;
    // Any number not listed, 0 included, becomes open_failed, so the result is never none; call
    // this only after a failure.
    default:
      return LinkError::open_failed;
  }
}

std::ostream& operator<<(std::ostream& out, LinkError error) {
  return out << link_error_text(error);
}

std::ostream& operator<<(std::ostream& out, const LinkFailure& failure) {
  return out << link_failure_text(failure);
}
