#include "radioimage/radio_link.h"

#include "common/settings.h"
#include "link/link_error.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "link/transfer.h"
#include "link/transfer_time.h"

namespace {

constexpr int MEMORY_LENGTH = static_cast<int>(IMAGE_SIZE);


// Progress in blocks of the radio's memory, for a read (which counts bytes) as for a write,
// with the time gone and left, as progradio shows it.
TransferControl control_for(Console& console, const SerialPort& port, const char* what,
                            int bytes_per_count, const std::atomic<bool>* stop) {
  TransferControl c;
  const int scale = static_cast<int>(RADIO_BLOCK_SIZE) / bytes_per_count;
  TransferTimer timer(bytes_per_count == 1 ? TransferKind::read_bytes : TransferKind::write_blocks,
                      port.clock());
  c.progress = [&console, what, scale, timer](int done, int total) mutable {
    const std::string times = transfer_times_text(timer.at(done, total));
    console.progress(what, done / scale, total / scale, "blocks", times);
  };
  c.cancel = stop;
  return c;
}

}  // namespace

void ConsoleEvents::message(const char* text, int, const char* second) {
  std::string line = text;
  if (second != nullptr && second[0] != '\0') line += std::string(" ") + second;
  console_.message(line);
}

RadioLink::RadioLink(const PortChoice& choice, Console& console, const std::atomic<bool>* stop)
    : console_(console),
      events_(console),
      stop_(stop),
      session_({.events = &events_, .device = choice.device, .wire = choice.wire, .stop = stop,
                .trace = choice.trace, .clock = choice.clock}) {
  // The link's message names the device and the cause; a device without a name (a test's)
  // is said here.
  if (!session_.is_open() && port_path().empty())
    console_.message(std::string("cannot open the serial port: ") +
                     link_error_text(session_.open_failure().error));
}

RadioLink::~RadioLink() {
  if (session_.is_open()) {
    console_.end_line();
    // The radio leaves programming mode on every way out, a stop included.
    session_.end();
  }
}

LinkFailure RadioLink::prepare(RadioImage& prepared, std::string& identification) {
  if (!is_open()) return session_.port().failure(LinkError::not_open);
  char id[3] = {};
  TransferControl control;
  control.cancel = stop_;
  const LinkFailure r = prepare_radio(session_.port(), prepared.bytes.data(), id, &control);
  identification = id;
  if (r.failed()) return r;
  // The image's layout and the checks before a write need the radio's identification.
  if (LinkFailure e = radio_require_identification(session_.port(), id); e.failed()) return e;
  prepared_ = true;
  return {};
}

LinkFailure RadioLink::read_whole(RadioImage& memory, std::string& identification) {
  if (!is_open()) return session_.port().failure(LinkError::not_open);
  char id[3] = {};
  const TransferControl control = control_for(console_, session_.port(), "reading", 1, stop_);
  LinkFailure r = read_radio(session_.port(), memory.bytes.data(), MEMORY_LENGTH, &control, id);
  console_.end_line();
  identification = id;
  return r;
}

LinkFailure RadioLink::read_memory(RadioImage& memory) {
  if (!is_open() || !prepared_) return session_.port().failure(LinkError::not_open);
  // What the radio sent before is not memory contents.
  port_flush(session_.port());
  const TransferControl control = control_for(console_, session_.port(), "reading", 1, stop_);
  LinkFailure r = radio_read_memory(session_.port(), memory.bytes.data(), MEMORY_LENGTH,
                                    RADIO_CHAR_TIMEOUT, &control);
  console_.end_line();
  return r;
}

LinkFailure RadioLink::write_memory(const RadioImage& image) {
  if (!is_open() || !prepared_) return session_.port().failure(LinkError::not_open);
  TransferControl control = control_for(console_, session_.port(), "writing", static_cast<int>(RADIO_BLOCK_SIZE), stop_);
  // The write reports the blocks sent before each block and once after the last.
  blocks_sent_ = 0;
  control.progress = [this, shown = control.progress](int done, int total) {
    blocks_sent_ = done;
    shown(done, total);
  };
  LinkFailure r = radio_write_image(session_.port(), image.bytes.data(), MEMORY_LENGTH, &control);
  console_.end_line();
  return r;
}
