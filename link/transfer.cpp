/*
 * Runs the radio procedures on an open port and announces their stages through the port's events.
 * Reading, preparing and writing all begin with open_session, which sets the line, wakes the radio
 * and asks for its identification. Verification skips that step and counts on the radio still
 * being awake from the session before. A failure ends the procedure and is returned to the caller.
 */
#include "link/transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "link/link_events.h"
#include "link/port.h"

namespace {

// The first steps every session shares: line, handshake, identification.
LinkFailure open_session(SerialPort& port, char identification[3], const TransferControl* control) {
  radio_set_line(port);
  link_message(port.events(), "Beginning radio handshake sequence.", LINK_STANDBY);
  LinkFailure woke = radio_wake(port, control != nullptr ? control->cancel : nullptr);
  // A stop asked for by the user returns before report_no_wake, so it is not shown as a connection
  // error.
  if (woke.error == LinkError::cancelled) return woke;
  if (woke.failed()) {
    report_no_wake(port);
    return woke;
  }
  // A failed identification leaves the text empty; the read or write that follows meets
  // the same fault and reports it in its own words.
  radio_identify(port, identification);
  return {};
}

}  // namespace

void report_no_wake(SerialPort& port) {
  const std::string& device = port.device_name();
  const std::string second =
      device.empty() ? std::string() : "No answer on " + device + ". " + PORT_CHOICE_HINT;
  // Without a device name there is no second line, and a null pointer says so.
  link_message(port.events(), "Error - Check Connections. Recycle power on radio.", LINK_WAIT_KEY,
               second.empty() ? nullptr : second.c_str());
}

LinkFailure read_radio(SerialPort& port, std::uint8_t* image, int length,
                       const TransferControl* control, char* identification) {
  char id[3] = {};
  LinkFailure opened = open_session(port, id, control);
  // Copied before the failure check: if the wake failed, `id` is still all zeros and the caller
  // gets an empty text instead of its old contents.
  if (identification != nullptr) std::memcpy(identification, id, sizeof id);
  if (opened.failed()) return opened;
  link_message(port.events(), "Reading radio personality.", LINK_STANDBY);
  return radio_read_memory(port, image, length, RADIO_CHAR_TIMEOUT, control);
}

LinkFailure prepare_radio(SerialPort& port, std::uint8_t* image, char identification[3],
                          const TransferControl* control) {
  // open_session leaves the text alone when the wake fails, so it is emptied first.
  identification[0] = '\0';
  if (LinkFailure e = open_session(port, identification, control); e.failed()) return e;
  link_message(port.events(), PREPARING_TEXT, LINK_STANDBY);
  return radio_prepare_reads(port, image);
}

LinkFailure write_radio(SerialPort& port, const std::uint8_t* image, int length,
                        const TransferControl* control) {
  char id[3] = {};
  if (LinkFailure e = open_session(port, id, control); e.failed()) return e;
  link_message(port.events(), "Writing radio personality.", LINK_STANDBY);
  return radio_write_image(port, image, length, control);
}

LinkFailure verify_radio(SerialPort& port, const std::uint8_t* image, std::uint8_t* readback,
                         int length, const TransferControl* control) {
  port_flush(port);  // what the radio sent during the write is not memory contents
  if (LinkFailure read = radio_read_memory(port, readback, length, RADIO_CHAR_TIMEOUT, control);
      read.failed())
    return read;
  // Reached only after a complete read, so a read that stopped early is never reported as a
  // mismatch. No message is shown for a mismatch; the caller learns of it from the result.
  if (std::memcmp(image, readback, static_cast<std::size_t>(length)) != 0)
    return port.failure(LinkError::mismatch);
  return {};
}

std::optional<ImageDifference> first_difference(std::span<const std::uint8_t> image,
                                                std::span<const std::uint8_t> readback) {
  // Only the common length is compared: 1 2 against 1 2 3 counts as no difference.
  const std::size_t n = std::min(image.size(), readback.size());
  for (std::size_t at = 0; at < n; ++at)
    if (image[at] != readback[at]) return ImageDifference{at, readback[at], image[at]};
  return std::nullopt;
}

std::string difference_text(const ImageDifference& d) {
  // With a 64-bit offset of 16 hex digits the text takes 39 characters and the NUL, which fits.
  char text[48];
  std::snprintf(text, sizeof text, "%04zXh: radio %02Xh, image %02Xh", d.at,
                static_cast<unsigned>(d.radio), static_cast<unsigned>(d.image));
  return text;
}
