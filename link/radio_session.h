// One radio session: the port opened, the radio woken and identified, and on every way out
// (return, error, a stop by a signal, the exit handler) the pause, "G9" and the port closed.
// Every program talks to a radio through it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/link_error.h"
#include "link/link_events.h"
#include "link/radio_protocol.h"

// What tells one radio from another of the same kind: its identification, header bytes 0
// to 9 and the tracking block with its checksum, as last read from it or written into it.
struct RadioIdentity {
  std::array<char, 3> identification{};
  std::array<std::uint8_t, 10> header{};
  std::array<std::uint8_t, 32> tracking{};
  bool operator==(const RadioIdentity&) const = default;
};

// The identity held in a whole memory image (2048 bytes) and the identification answered.
RadioIdentity radio_identity_of(const char* identification, std::span<const std::uint8_t> image);

// What a session says when the radio on the cable is not the one expected.
inline constexpr const char* OTHER_RADIO_TEXT = "The radio on the cable is not the one that was read.";
inline constexpr const char* OTHER_RADIO_SECOND = "Nothing written. Read this radio again first.";

// What a session says when the radio answered "G2" with nothing (a lost answer on a bad
// cable): its layout and its compatibility both follow from the identification, so nothing
// may be written into it.
inline constexpr const char* NO_IDENTIFICATION_TEXT = "The radio did not identify itself.";
inline constexpr const char* NO_IDENTIFICATION_SECOND = "Nothing written. Check the cable and try again.";

// Every write's first check, on the identification the radio answered: an empty one says
// NO_IDENTIFICATION_TEXT on the port's events and gives no_identification; a short one is
// taken as it is. Ends nothing.
LinkFailure radio_require_identification(SerialPort& port, const char* identification);

// The check itself, on an awake radio: "G2" (refused when empty, as
// radio_require_identification does), then header bytes 0 to 9 and the tracking block read
// with "G4" and compared. none, no_identification, other_radio, or why the radio could not
// be read (a failed read shows "Read failed. Check Connection."). Ends nothing.
LinkFailure radio_confirm_identity(SerialPort& port, const RadioIdentity& expected,
                                   char identification[3]);

struct SessionSetup {
  LinkEvents* events = nullptr;             // where the messages go; nullptr: standard error
  DeviceSource device = {};                 // the port's device (device_source)
  WireBytes wire = {};                      // the wake and ready bytes of its radio
  const std::atomic<bool>* stop = nullptr;  // a stop request cuts a wake short
  // Messages that wait for a key are held while the session is open and shown once it
  // has ended ("G9"), so the radio never waits in programming mode for the technician.
  bool hold_waiting_messages = false;
  // Every byte of the session and the link's messages go to this trace too (null: none).
  PortTrace* trace = nullptr;
  // The clock of the session's time-outs and pauses (null: the program's,
  // system_link_clock()); a test's fake clock.
  LinkClock* clock = nullptr;
};

class RadioSession {
 public:
  // Opens the port; a port that cannot be opened says so ("Failed to initialize Comm
  // Port." with the device, the cause and how to choose another).
  explicit RadioSession(const SessionSetup& setup);
  // Ends the session (end()).
  ~RadioSession();
  RadioSession(const RadioSession&) = delete;
  RadioSession& operator=(const RadioSession&) = delete;

  bool is_open() const { return open_; }
  // Why the port could not be opened, with the system's error and the device; none when
  // it was.
  const LinkFailure& open_failure() const { return open_failure_; }
  // The port of the protocol calls, while the session is open. It carries the session's
  // events, so what a program says about the session goes to port().events() too.
  SerialPort& port() { return port_; }
  const SerialPort& port() const { return port_; }
  LinkEvents& events() { return events_; }

  // The line set and the radio woken: up to two rounds of wake calls, cut short by a stop
  // request (cancelled). Shows nothing.
  LinkFailure wake();
  // "G2": the identification, kept for identification().
  LinkFailure identify();
  const char* identification() const { return identification_.data(); }
  // The handshake of a read: "Beginning radio handshake sequence.", the wake (its failure
  // shown as "Error - Check Connections. Recycle power on radio." with the port and how to
  // choose another), then the identification.
  LinkFailure handshake();

  // The radio awake on the cable is the one `expected` describes: identifies it and reads
  // header bytes 0 to 9 and the tracking block. On any difference nothing may be written:
  // the session ends ("G9") and says that this is not the radio that was read
  // (LinkError::other_radio), or that the radio did not identify itself
  // (LinkError::no_identification).
  LinkFailure confirm(const RadioIdentity& expected);
  // What confirm does on a difference: ends the session and says so.
  void refuse_other_radio();

  // The pause the radio needs, "G9" and the port closed; once, whatever happened before.
  // Then the messages held meanwhile.
  void end(int pause = RADIO_END_PAUSE);
  // A new session on the same port after end() (the radio left programming mode while the
  // technician answered a question): the port opened again, as the constructor does; the
  // radio is not woken yet. A session still open stays as it is.
  LinkFailure reopen();
  // The same from the exit handler, which ends every session still open: "G9" at once,
  // and the held messages dropped.
  void end_at_exit();

 private:
  bool stopping() const { return stop_ != nullptr && stop_->load(); }
  // Opens the port and says why when it cannot.
  void open_port();

  // The events in force while the session lives: the program's, with the waiting messages
  // held until the end when the setup asks for it.
  class Events : public LinkEvents {
   public:
    Events(LinkEvents& target, bool hold) : target_(target), hold_(hold), holding_(hold) {}
    void message(const char* text, int wait, const char* second) override;
    // Shows what was held, and holds nothing from now on.
    void release();
    // Forgets what was held, and holds nothing from now on.
    void drop();
    PortTrace* trace = nullptr;  // where the messages are noted too
    LinkClock* clock = nullptr;  // the session's, for the times of those notes
    // Holds again as the setup asked, for a session opened anew.
    void hold_again() { holding_ = hold_; }

   private:
    struct Held {
      std::string text, second;
      bool has_second;
    };
    LinkEvents& target_;
    bool hold_;
    bool holding_;
    std::vector<Held> held_;
  };

  const std::atomic<bool>* stop_ = nullptr;
  Events events_;
  SerialPort port_;
  bool open_ = false;
  LinkFailure open_failure_;
  std::array<char, 3> identification_{};
};
