// radioimage's one contact with the link library: a radio session on the chosen port,
// from the handshake to the end command, and the three transfers it needs. Everything the
// link shows goes to the console.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "image/layout.h"
#include "link/link_events.h"
#include "link/radio_session.h"
#include "radioimage/console.h"

// Which port: the device the settings chose (resolve_radio_settings, made a source by
// device_source) and the wake and ready bytes of its radio.
struct PortChoice {
  DeviceSource device;
  WireBytes wire;
  PortTrace* trace = nullptr;  // --trace: every byte of the session, null for none
  LinkClock* clock = nullptr;  // the session's clock; null: the program's (system_link_clock())
};

// What a session step came to, with the link's cause kept (what failed, the system's
// error, the device) for the step that failed.
struct LinkStatus {
  enum class Kind : std::uint8_t {
    ok,
    no_port,      // the port could not be opened
    no_radio,     // no answer to the wake character, or the first reads failed
    read_failed,  // a memory read missed a character
    send_failed,  // a command could not be sent
    cancelled,    // stopped by a signal between blocks
    not_identified,  // the radio answered "G2" with nothing
  };
  using enum Kind;
  Kind kind = ok;
  LinkFailure cause;  // none when ok, and for a port never opened or a session not prepared

  friend bool operator==(const LinkStatus& status, Kind kind) { return status.kind == kind; }
};

// The link's messages on the console.
class ConsoleEvents : public LinkEvents {
 public:
  explicit ConsoleEvents(Console& console) : console_(console) {}
  void message(const char* text, int wait, const char* second) override;

 private:
  Console& console_;
};

// One radio session on the chosen port (the link's session: a pause, "G9", and the port
// closed on every way out, a stop by a signal included) and the transfers radioimage needs.
class RadioLink {
 public:
  RadioLink(const PortChoice& choice, Console& console, const std::atomic<bool>* stop);
  ~RadioLink();
  RadioLink(const RadioLink&) = delete;
  RadioLink& operator=(const RadioLink&) = delete;

  bool is_open() const { return session_.is_open(); }
  // The device the session opened, as the technician gave it.
  const std::string& port_path() const { return session_.port().device_name(); }

  // Handshake, identification and the reads of a programming session: header bytes 0-9,
  // byte 1571 and the tracking block land in `prepared`, the rest is zero.
  LinkStatus prepare(RadioImage& prepared, std::string& identification);
  // For a run that only reads: handshake, identification and the whole memory.
  LinkStatus read_whole(RadioImage& memory, std::string& identification);
  // The whole memory, after any unread input is discarded (inside a prepared session).
  LinkStatus read_memory(RadioImage& memory);
  // The whole image, 64 blocks.
  LinkStatus write_memory(const RadioImage& image);
  // How many blocks of the last write_memory went out (all of them after a whole write).
  int blocks_sent() const { return blocks_sent_; }

 private:

  Console& console_;
  ConsoleEvents events_;
  const std::atomic<bool>* stop_;
  RadioSession session_;
  bool prepared_ = false;
  int blocks_sent_ = 0;
};
