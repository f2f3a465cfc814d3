#include "link/transfer.h"

#include <cstring>

#include "link/link_ui.h"
#include "link/port.h"

namespace {

// The first steps every session shares: line, handshake, identification.
LinkError open_session(int index, char identification[3]) {
  radio_set_line(index);
  link_message("Beginning radio handshake sequence.", MSG_STANDBY);
  if (const LinkError woke = radio_wake(index); woke != LinkError::none) {
    link_message("Error - Check Connections. Recycle power on radio.", MSG_CONTINUE);
    return woke;
  }
  // A failed identification leaves the text empty; the read or write that follows meets
  // the same fault and reports it in its own words.
  radio_identify(index, identification);
  return LinkError::none;
}

}  // namespace

LinkError read_radio(int index, std::uint8_t* image, int length, const TransferControl* control,
                     char* identification) {
  char id[3] = {};
  const LinkError opened = open_session(index, id);
  if (identification != nullptr) std::memcpy(identification, id, sizeof id);
  if (opened != LinkError::none) return opened;
  link_message("Reading radio personality.", MSG_STANDBY);
  return radio_read_memory(index, image, length, RADIO_CHAR_TIMEOUT, control);
}

LinkError prepare_radio(int index, std::uint8_t* image, char identification[3]) {
  identification[0] = '\0';
  if (const LinkError e = open_session(index, identification); e != LinkError::none) return e;
  link_message("Preparing radio personality.", MSG_STANDBY);
  return radio_prepare_reads(index, image);
}

LinkError write_radio(int index, const std::uint8_t* image, int length,
                      const TransferControl* control) {
  char id[3] = {};
  if (const LinkError e = open_session(index, id); e != LinkError::none) return e;
  link_message("Writing radio personality.", MSG_STANDBY);
  return radio_write_image(index, image, length, control);
}

LinkError verify_radio(int index, const std::uint8_t* image, std::uint8_t* readback, int length,
                       const TransferControl* control) {
  port_flush(index);  // what the radio sent during the write is not memory contents
  const LinkError read = radio_read_memory(index, readback, length, RADIO_CHAR_TIMEOUT, control);
  if (read != LinkError::none) return read;
  return std::memcmp(image, readback, static_cast<std::size_t>(length)) == 0 ? LinkError::none
                                                                             : LinkError::mismatch;
}
