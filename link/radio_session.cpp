/*
 * Opens a port, registers the session in a process-wide list, and hands wake, identify and confirm
 * calls to the protocol functions while tracking whether the session is still open. Messages pass
 * through a nested events object that can keep back those waiting for a key until the end command
 * has gone out. Ending by call, destructor or exit handler runs through one function, which acts
 * once per opening. Identity checks read two small ranges from the radio and compare them with a
 * stored identity.
 */
#include "link/radio_session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/radio_memory.h"
#include "link/clock.h"
#include "link/port.h"
#include "link/port_trace.h"
#include "link/transfer.h"

namespace {

// The sessions in progress (several in a fleet), ended by the exit handler when the
// program leaves without unwinding (std::exit from below, the terminal's input gone).
// Process-wide, like the signal handlers.
std::mutex g_open_mutex;
// Non-owning pointers: a session adds itself once its port is open and takes itself out in end(),
// before the port closes.
std::vector<RadioSession*> g_open_sessions;

void register_open(RadioSession* session) {
  std::lock_guard lock(g_open_mutex);
  g_open_sessions.push_back(session);
}

void unregister_open(RadioSession* session) {
  std::lock_guard lock(g_open_mutex);
  std::erase(g_open_sessions, session);
}

void end_open_sessions_at_exit() {
  // Works on a copy taken under the lock, because end_at_exit() leads to unregister_open(), which
  // locks the same non-recursive mutex and erases from the list this loop would be walking.
  std::vector<RadioSession*> open;
  {
    std::lock_guard lock(g_open_mutex);
    open = g_open_sessions;
  }
  for (RadioSession* session : open) session->end_at_exit();
}

// What identifies a radio lies where a programming session's reads look: the header and
// the tracking block, here with its checksum (the block's last byte).
constexpr MemoryRange HEADER_READ = PREPARED_READS[0];
constexpr MemoryRange TRACKING_READ = PREPARED_READS[1];
constexpr int TRACKING_ADDRESS = static_cast<int>(TRACKING_READ.address);
static_assert(HEADER_READ.address == 0 && HEADER_READ.count == std::tuple_size_v<decltype(RadioIdentity::header)>);
// The prepared read stops one byte short of the checksum: the identity holds 32 bytes, so the read
// must count 31. The start must also lie on a block boundary.
static_assert(TRACKING_READ.count + 1 == std::tuple_size_v<decltype(RadioIdentity::tracking)> &&
              TRACKING_READ.address % RADIO_BLOCK_SIZE == 0);

}  // namespace

RadioIdentity radio_identity_of(const char* identification, std::span<const std::uint8_t> image) {
  RadioIdentity id;
  // Copies at most two characters, since i + 1 must stay below 3; the last element keeps its zero
  // and ends the text. "09" gives '0', '9', '\0'.
  for (std::size_t i = 0; identification != nullptr && i + 1 < id.identification.size() &&
                          identification[i] != '\0';
       ++i)
    id.identification[i] = identification[i];
  // A shorter image leaves header and tracking all zero instead of being read past its end.
  if (image.size() >= RADIO_MEMORY_SIZE) {
    std::copy_n(image.begin(), id.header.size(), id.header.begin());
    std::copy_n(image.begin() + TRACKING_ADDRESS, id.tracking.size(), id.tracking.begin());
  }
  return id;
}

LinkFailure radio_require_identification(SerialPort& port, const char* identification) {
  if (identification != nullptr && identification[0] != '\0') return {};
  link_message(port.events(), NO_IDENTIFICATION_TEXT, LINK_WAIT_KEY, NO_IDENTIFICATION_SECOND);
  return port.failure(LinkError::no_identification);
}

LinkFailure radio_confirm_identity(SerialPort& port, const RadioIdentity& expected,
                                   char identification[3]) {
  identification[0] = '\0';
  if (LinkFailure e = radio_identify(port, identification); e.failed()) return e;
  if (LinkFailure e = radio_require_identification(port, identification); e.failed()) return e;
  // Sized as a whole memory image so that radio_identity_of finds both ranges at their usual
  // addresses; the bytes between them stay zero and are not compared.
  std::array<std::uint8_t, RADIO_MEMORY_SIZE> seen{};
  port_flush(port);
  if (LinkFailure e = radio_read_block(port, 0, static_cast<int>(expected.header.size()),
                                       seen.data(), RADIO_CHAR_TIMEOUT);
      e.failed())
    return e;
  if (LinkFailure e = radio_read_block(port, TRACKING_ADDRESS,
                                       static_cast<int>(expected.tracking.size()), seen.data(),
                                       RADIO_CHAR_TIMEOUT);
      e.failed())
    return e;
  if (radio_identity_of(identification, seen) != expected) return port.failure(LinkError::other_radio);
  return {};
}

RadioSession::RadioSession(const SessionSetup& setup)
    : stop_(setup.stop),
      events_(setup.events != nullptr ? *setup.events : stderr_link_events(),
              setup.hold_waiting_messages),
      port_(setup.device, &events_, setup.wire, setup.clock) {
  // Trace and clock must be set before open_port(), whose failure message already goes through
  // events_ and is noted with the clock's time.
  events_.trace = setup.trace;
  events_.clock = &port_.clock();
  port_.set_trace(setup.trace);
  open_port();
}

LinkFailure RadioSession::reopen() {
  if (open_) return {};
  events_.hold_again();
  open_port();
  return open_failure_;
}

void RadioSession::open_port() {
  open_failure_ = port_.open();
  open_ = open_failure_.ok();
  if (!open_) {
    // The device and the cause below the message; a test's device has no name.
    const std::string detail =
        port_.device_name().empty()
            ? std::string()
            : port_open_failure_text(port_.device_name(), open_failure_.error, port_.holder_pid());
    link_message(events_, "Failed to initialize Comm Port.", LINK_WAIT_KEY,
                 detail.empty() ? nullptr : detail.c_str());
    events_.release();  // no session to end first
    return;
  }
  // The static initializer runs on the first successful open in the process, so the handler is
  // registered once however many sessions follow.
  static const bool registered = std::atexit(end_open_sessions_at_exit) == 0;
  (void)registered;
  register_open(this);
}

RadioSession::~RadioSession() {
  end();
  events_.release();  // a session that never opened may still hold its port's message
}

void RadioSession::Events::message(const char* text, int wait, const char* second) {
  // Noted when it is said, even if it is held below, so the trace keeps the true time and order.
  if (trace != nullptr)
    trace->note(second != nullptr && second[0] != '\0' ? std::string(text) + " " + second : text,
                clock->now());
  if (holding_ && wait == LINK_WAIT_KEY) {
    // The texts are copied because they are shown later; has_second keeps a null second line
    // distinct from an empty one.
    held_.push_back({text, second != nullptr ? second : "", second != nullptr});
    return;
  }
  target_.message(text, wait, second);
}

void RadioSession::Events::drop() {
  holding_ = false;
  held_.clear();
}

void RadioSession::Events::release() {
  holding_ = false;
  std::vector<Held> held;
  // Holding is off and the list emptied before the first message is shown, so one arriving
  // meanwhile goes straight to the target and cannot disturb this loop.
  held.swap(held_);
  for (const Held& m : held) target_.message(m.text.c_str(), LINK_WAIT_KEY, m.has_second ? m.second.c_str() : nullptr);
}

LinkFailure RadioSession::wake() {
  if (!open_) return port_.failure(LinkError::not_open);
  radio_set_line(port_);
  return radio_wake(port_, stop_);
}

LinkFailure RadioSession::identify() {
  if (!open_) return port_.failure(LinkError::not_open);
  identification_.fill('\0');
  return radio_identify(port_, identification_.data());
}

LinkFailure RadioSession::handshake() {
  if (!open_) return port_.failure(LinkError::not_open);
  radio_set_line(port_);
  link_message(events_, "Beginning radio handshake sequence.", LINK_STANDBY);
  LinkFailure woke = radio_wake(port_, stop_);
  // A stop request is returned without the connection error, since the radio was not at fault.
  if (woke.error == LinkError::cancelled) return woke;
  if (woke.failed()) {
    report_no_wake(port_);
    return woke;
  }
  // A failed identification leaves the text empty; the read that follows meets the same
  // fault and reports it in its own words.
  identify();
  return {};
}

// The identification kept by the session is replaced by the one answered now. Other failures, such
// as a failed read, leave the session open for the caller to end.
LinkFailure RadioSession::confirm(const RadioIdentity& expected) {
  if (!open_) return port_.failure(LinkError::not_open);
  LinkFailure checked = radio_confirm_identity(port_, expected, identification_.data());
  if (checked.error == LinkError::other_radio) refuse_other_radio();
  if (checked.error == LinkError::no_identification) end();  // the check has said why
  return checked;
}

void RadioSession::refuse_other_radio() {
  // Ending first releases the hold, so the message below appears at once, after any held earlier.
  end();
  link_message(events_, OTHER_RADIO_TEXT, LINK_WAIT_KEY, OTHER_RADIO_SECOND);
}

void RadioSession::end_at_exit() {
  events_.drop();  // nobody is left to read them
  end(0);
}

void RadioSession::end(int pause) {
  if (!open_) return;
  // Cleared before anything else, so a second call, such as the destructor's after an explicit
  // end(), returns at once and sends no second end command.
  open_ = false;
  unregister_open(this);
  delay(port_, pause);
  radio_end_session(port_);
  port_.close();
  // Comes last, so a message waiting for a key cannot delay the end command or keep the port open.
  events_.release();
}
