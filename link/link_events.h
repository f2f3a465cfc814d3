// How the link tells the user what happens: it never draws. Its messages (the handshake,
// the reads and writes, the faults) go to the events a program hands to the radio session,
// which its port carries to every link call; the screen programs show them in the message
// box, the line modes print them. Several sessions at once each speak to their own.
#pragma once

// How a message stands: the user acknowledges it before the work goes on, or it stays
// while the work goes on. The values are the message box's own modes.
inline constexpr int LINK_WAIT_KEY = 0;
inline constexpr int LINK_STANDBY = 1;

class LinkEvents {
 public:
  virtual ~LinkEvents() = default;
  // One message: its text, how it stands, and a second line (nullptr when none).
  virtual void message(const char* text, int wait, const char* second) = 0;
};

// Events that print each message as one line on standard error ("TEXT SECOND").
class StderrLinkEvents : public LinkEvents {
 public:
  void message(const char* text, int wait, const char* second) override;
};

// The events of a port or session that was given none: standard error.
LinkEvents& stderr_link_events();

// One message to `events`.
inline void link_message(LinkEvents& events, const char* text, int wait,
                         const char* second = nullptr) {
  events.message(text, wait, second);
}
