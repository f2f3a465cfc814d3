// Test fixture for the link: a fake clock, an in-memory line in place of the serial device,
// and the messages the link shows, recorded instead of drawn.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/backend/memory_serial.h"
#include "tests/support/fake_clock.h"
#include "link/link_ui.h"
#include "link/port.h"

struct ShownMessage {
  std::string text;
  int mode = 0;
  std::string second = {};
  bool operator==(const ShownMessage&) const = default;
};

inline void PrintTo(const ShownMessage& m, std::ostream* os) {
  *os << '"' << m.text << "\" (" << (m.mode == MSG_CONTINUE ? "continue" : "standby") << ')';
  if (!m.second.empty()) *os << " / \"" << m.second << '"';
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_set_clock(&clock);
    link_set_message_hook(
        [](const char* text, int mode, const char* second, void* context) {
          static_cast<std::vector<ShownMessage>*>(context)->push_back(
              {text, mode, second != nullptr ? second : ""});
        },
        &messages);
    port_flush(0);
    port_flush(1);
  }
  void TearDown() override {
    port_close_all();
    port_flush(0);
    port_flush(1);
    link_set_message_hook(nullptr, nullptr);
    link_set_clock(nullptr);
  }

  FakeClock clock;
  MemoryLine line;
  std::vector<ShownMessage> messages;
};
