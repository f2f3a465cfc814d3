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

  // Each step returns none or the link's failure with its cause (what failed, the system's
  // error, the device); not_open for a port never opened or a session not prepared.
  // Handshake, identification and the reads of a programming session: header bytes 0-9,
  // byte 1571 and the tracking block land in `prepared`, the rest is zero.
  LinkFailure prepare(RadioImage& prepared, std::string& identification);
  // For a run that only reads: handshake, identification and the whole memory.
  LinkFailure read_whole(RadioImage& memory, std::string& identification);
  // The whole memory, after any unread input is discarded (inside a prepared session).
  LinkFailure read_memory(RadioImage& memory);
  // The whole image, 64 blocks.
  LinkFailure write_memory(const RadioImage& image);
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
