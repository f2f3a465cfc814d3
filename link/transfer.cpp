#include "link/transfer.h"

#include <cstring>

#include "link/link_ui.h"
#include "link/port.h"

namespace {

// The first steps every session shares: line, handshake, identification.
bool open_session(int index, char identification[3]) {
  radio_set_line(index);
  link_message("Beginning radio handshake sequence.", MSG_STANDBY);
  if (radio_wake(index) == 0) {
    link_message("Error - Check Connections. Recycle power on radio.", MSG_CONTINUE);
    return false;
  }
  radio_identify(index, identification);
  return true;
}

}  // namespace

int read_radio(int index, std::uint8_t* image, int length, const TransferControl* control) {
  char id[3] = {};
  if (!open_session(index, id)) return RADIO_FAILED;
  link_message("Reading radio personality.", MSG_STANDBY);
  return radio_read_memory(index, image, length, RADIO_CHAR_TIMEOUT, control);
}

int prepare_radio(int index, std::uint8_t* image, char identification[3]) {
  identification[0] = '\0';
  if (!open_session(index, identification)) return RADIO_FAILED;
  link_message("Preparing radio personality.", MSG_STANDBY);
  return radio_prepare_reads(index, image);
}

int write_radio(int index, const std::uint8_t* image, int length,
                const TransferControl* control) {
  char id[3] = {};
  if (!open_session(index, id)) return RADIO_FAILED;
  link_message("Writing radio personality.", MSG_STANDBY);
  return radio_write_image(index, image, length, control);
}

int verify_radio(int index, const std::uint8_t* image, std::uint8_t* readback, int length,
                 const TransferControl* control) {
  port_flush(index);  // what the radio sent during the write is not memory contents
  const int n = radio_read_memory(index, readback, length, RADIO_CHAR_TIMEOUT, control);
  if (n == RADIO_CANCELLED) return RADIO_CANCELLED;
  if (n != length) return 0;
  return std::memcmp(image, readback, static_cast<std::size_t>(length)) == 0 ? 1 : 0;
}
