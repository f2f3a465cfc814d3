#include "radioimage/radio_link.h"

#include "common/settings.h"
#include "link/backend/posix_serial.h"
#include "link/link_error.h"
#include "link/link_ui.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "link/transfer.h"

namespace {

constexpr int MEMORY_LENGTH = static_cast<int>(IMAGE_SIZE);

void show_on_console(const char* text, int /*mode*/, const char* second, void* context) {
  auto* console = static_cast<Console*>(context);
  std::string line = text;
  if (second != nullptr && second[0] != '\0') line += std::string(" ") + second;
  console->message(line);
}

// Progress in blocks of the radio's memory, for a read (which counts bytes) as for a write,
// as progradio shows it.
TransferControl control_for(Console& console, const char* what, int bytes_per_count,
                            const std::atomic<bool>* stop) {
  TransferControl c;
  const int scale = static_cast<int>(RADIO_BLOCK_SIZE) / bytes_per_count;
  c.progress = [&console, what, scale](int done, int total) {
    console.progress(what, done / scale, total / scale, "blocks");
  };
  c.cancel = stop;
  return c;
}

}  // namespace

RadioSession::RadioSession(const PortChoice& choice, Console& console,
                           const std::atomic<bool>* stop)
    : console_(console), stop_(stop) {
  link_set_message_hook(show_on_console, &console_);
  posix_serial_override(choice.device);
  port_ = load_settings_progradio(choice.program_dir).port;
  port_path_ = posix_serial_path(port_ - 1);
  const LinkError opened = port_open(port_);
  open_ = opened == LinkError::none;
  if (!open_)
    console_.message("cannot open the serial port " + port_path_ + ": " + link_error_text(opened));
}

RadioSession::~RadioSession() {
  if (open_) {
    console_.end_line();
    // The radio leaves programming mode on every way out, a stop included.
    delay(RADIO_END_PAUSE);
    radio_end_session(port_ - 1);
    port_close(port_);
  }
  posix_serial_override("");
  link_set_message_hook(nullptr, nullptr);
}

LinkStatus RadioSession::prepare(RadioImage& prepared, std::string& identification) {
  if (!open_) return LinkStatus::no_port;
  char id[3] = {};
  const LinkError r = prepare_radio(port_ - 1, prepared.bytes.data(), id);
  identification = id;
  if (r == LinkError::cancelled) return LinkStatus::cancelled;
  if (r != LinkError::none) return LinkStatus::no_radio;
  prepared_ = true;
  return LinkStatus::ok;
}

LinkStatus RadioSession::read_whole(RadioImage& memory, std::string& identification) {
  if (!open_) return LinkStatus::no_port;
  char id[3] = {};
  const TransferControl control = control_for(console_, "reading", 1, stop_);
  const LinkError r = read_radio(port_ - 1, memory.bytes.data(), MEMORY_LENGTH, &control, id);
  console_.end_line();
  identification = id;
  if (r == LinkError::cancelled) return LinkStatus::cancelled;
  if (r == LinkError::no_wake) return LinkStatus::no_radio;
  return r == LinkError::none ? LinkStatus::ok : LinkStatus::read_failed;
}

LinkStatus RadioSession::read_memory(RadioImage& memory) {
  if (!open_ || !prepared_) return LinkStatus::no_port;
  // What the radio sent before is not memory contents.
  port_flush(port_ - 1);
  const TransferControl control = control_for(console_, "reading", 1, stop_);
  const LinkError r = radio_read_memory(port_ - 1, memory.bytes.data(), MEMORY_LENGTH,
                                        RADIO_CHAR_TIMEOUT, &control);
  console_.end_line();
  if (r == LinkError::cancelled) return LinkStatus::cancelled;
  return r == LinkError::none ? LinkStatus::ok : LinkStatus::read_failed;
}

LinkStatus RadioSession::write_memory(const RadioImage& image) {
  if (!open_ || !prepared_) return LinkStatus::no_port;
  const TransferControl control = control_for(console_, "writing", static_cast<int>(RADIO_BLOCK_SIZE), stop_);
  const LinkError r = radio_write_image(port_ - 1, image.bytes.data(), MEMORY_LENGTH, &control);
  console_.end_line();
  if (r == LinkError::cancelled) return LinkStatus::cancelled;
  return r == LinkError::none ? LinkStatus::ok : LinkStatus::send_failed;
}
