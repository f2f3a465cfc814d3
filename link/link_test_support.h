// Test fixture for the link: a fake clock, an in-memory line in place of the serial device,
// and the messages the link shows, recorded instead of drawn.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/backend/memory_serial.h"
#include "link/link_events.h"
#include "tests/support/fake_clock.h"
#include "link/port.h"

struct ShownMessage {
  std::string text;
  int mode = 0;
  std::string second = {};
  bool operator==(const ShownMessage&) const = default;
};

// What a read that broke off says, waiting for a key.
inline const ShownMessage READ_FAILED_SHOWN{"Read failed. Check Connection.", LINK_WAIT_KEY};

inline void PrintTo(const ShownMessage& m, std::ostream* os) {
  *os << '"' << m.text << "\" (" << (m.mode == LINK_WAIT_KEY ? "continue" : "standby") << ')';
  if (!m.second.empty()) *os << " / \"" << m.second << '"';
}

// Events that keep each message of the link, for a test to compare.
class RecordedMessages : public LinkEvents {
 public:
  explicit RecordedMessages(std::vector<ShownMessage>& into) : into_(into) {}
  void message(const char* text, int wait, const char* second) override {
    into_.push_back({text, wait, second != nullptr ? second : ""});
  }

 private:
  std::vector<ShownMessage>& into_;
};

// The next unread byte, or 0 when none is waiting (or the ring overflowed).
inline int port_read_buffered(SerialPort& port) {
  const PortByte b = port_receive_byte(port, 0);
  return b.ok() ? b.value : 0;
}

class LinkTest : public ::testing::Test {
 protected:
  void TearDown() override { port.close(); }

  FakeClock clock;
  MemoryLine line;
  std::vector<ShownMessage> messages;
  RecordedMessages recorder{messages};
  // A port on the in-memory line, for the tests of the port and the protocol; the link's
  // messages about it are recorded.
  SerialPort port{line.source(), &recorder, {}, &clock};
};
