// How the link tells the user what happens: it never draws. Its messages (the handshake,
// the reads and writes, the faults) go to the events a program hands to the radio session;
// the screen programs show them in the message box, the line modes print them.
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

// The events the link reports to from now on; nullptr restores standard error. A radio
// session installs the events it was given for its lifetime (LinkEventsScope).
void link_set_events(LinkEvents* events);
LinkEvents& link_events();

// Installs events for one scope and puts back the ones before on the way out.
class LinkEventsScope {
 public:
  explicit LinkEventsScope(LinkEvents* events);
  ~LinkEventsScope();
  LinkEventsScope(const LinkEventsScope&) = delete;
  LinkEventsScope& operator=(const LinkEventsScope&) = delete;

 private:
  LinkEvents* before_;
};

// One message to the current events.
void link_message(const char* text, int wait, const char* second = nullptr);
