#include "link/backend/telnet.h"

#include <gtest/gtest.h>

#include "link/line_time.h"

namespace {

// The line's time: 72 characters of a "G1" block take 0.6 s at 1200 bit/s 8N1; what is
// handed while the line is busy follows what is on it, and a line left idle starts again
// when handed.
TEST(LinePacer, CountsEachCharacterOnceInOrder) {
  using namespace std::chrono;
  EXPECT_EQ(line_time(72, 1200, 10, 1), milliseconds(600));
  EXPECT_EQ(line_time(72, 1200, 10, 10), milliseconds(60));
  EXPECT_EQ(line_time(1, 1200, line_bits_per_char(8, 1, 'N'), 1), microseconds(8333));
  EXPECT_EQ(line_bits_per_char(7, 2, 'E'), 11);
  LinePacer pacer;
  const LinePacer::Clock::time_point t0{seconds(100)};
  struct Step {
    std::size_t chars;
    microseconds handed;  // after t0
    microseconds free;    // after t0
  } steps[] = {
      {72, microseconds(0), microseconds(600000)},         // a block
      {2, microseconds(100000), microseconds(616666)},     // handed while the block goes out
      {72, microseconds(2000000), microseconds(2600000)},  // after a pause: from when handed
  };
  for (const Step& s : steps) EXPECT_EQ(pacer.sent(s.chars, t0 + s.handed) - t0, s.free);
}

TEST(Telnet, TakesCommandsOutOfTheDataAcrossReads) {
  struct Case {
    std::string stream;
    std::string data;
    std::vector<telnet::Event> events;
    bool binary = true;
  } cases[] = {
      {"G2\xff\xff" "AB", "G2\xff" "AB", {}},
      {"\xff\xfb\x01" "06\xff\xf1", "06", {{telnet::WILL, 1, {}}}},
      {std::string("1\xff\xfa\x2c\x65\x00\x00\x04\xb0\xff\xf0" "2", 12),
       "12",
       {{telnet::SB, 44, {0x65, 0, 0, 4, 0xb0}}}},
      {"\xff\xfa\x2c\x6b\xff\xff\xff\xf0", "", {{telnet::SB, 44, {0x6b, 0xff}}}},
      {std::string("0\r\0" "1\r\n", 6), "0\r1\r\n", {}, false},
      {std::string("0\r\0" "1", 4), std::string("0\r\0" "1", 4), {}, true},
  };
  for (const Case& c : cases) {
    // Whole, and one byte a read: the same result.
    for (const bool split : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c.stream) + (split ? " split" : ""));
      telnet::Parser parser;
      std::string data;
      std::vector<telnet::Event> events;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.stream.data());
      if (split) {
        for (std::size_t i = 0; i < c.stream.size(); ++i) parser.feed({bytes + i, 1}, data, events, c.binary);
      } else {
        parser.feed({bytes, c.stream.size()}, data, events, c.binary);
      }
      EXPECT_EQ(data, c.data);
      ASSERT_EQ(events.size(), c.events.size());
      for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].verb, c.events[i].verb);
        EXPECT_EQ(events[i].option, c.events[i].option);
        EXPECT_EQ(events[i].payload, c.events[i].payload);
      }
    }
  }
  const std::uint8_t data[] = {0x05, 0xff, '\r', 'G'};
  EXPECT_EQ(telnet::escape(data), std::string("\x05\xff\xff\rG"));
  EXPECT_EQ(telnet::escape(data, false), std::string("\x05\xff\xff\r\0G", 6));
}

}  // namespace
