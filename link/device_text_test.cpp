/*
 * Checks how a device text is parsed and named, how long characters occupy a line, and how Telnet
 * commands are separated from data. Most tests walk a table whose rows are independent, each with
 * fresh results and, for Telnet, a fresh parser. The LinePacer steps are the exception: they share
 * one pacer, so their order is part of the test.
 */
#include "link/device_text.h"

#include <gtest/gtest.h>

#include "link/backend/telnet.h"
#include "link/line_time.h"

namespace {

DeviceText local(const char* path) {
  DeviceText d;
  d.path = path;
  return d;
}
// The allowance counts hundredths of a second, so ?timeout=0.5 is expected as 50 and ?timeout=60
// as 6000; it stays empty when the text gives no timeout.
DeviceText server(DeviceKind kind, const char* host, int port, std::optional<int> allowance = {}) {
  DeviceText d;
  d.kind = kind;
  d.host = host;
  d.port = port;
  d.allowance = allowance;
  return d;
}

TEST(DeviceText, ParsesPathsAndServerPorts) {
  // A null name marks a text that must be refused; its want is then never compared.
  struct Case {
    const char* text;
    DeviceText want;
    const char* name;
  } cases[] = {
      {"/dev/ttyUSB0", local("/dev/ttyUSB0"), "/dev/ttyUSB0"},
      {"tcp://bench3:4001", server(DeviceKind::tcp, "bench3", 4001), "tcp://bench3:4001"},
      {"TCP://10.0.0.7:2001/", server(DeviceKind::tcp, "10.0.0.7", 2001), "tcp://10.0.0.7:2001"},
      {"rfc2217://[::1]:7000", server(DeviceKind::rfc2217, "::1", 7000), "rfc2217://[::1]:7000"},
      {"rfc2217://[fe80::1%eth0]:7000", local(""), nullptr},
      {"tcp://depot-gw.example.org:65535?timeout=0.5",
       server(DeviceKind::tcp, "depot-gw.example.org", 65535, 50),
       "tcp://depot-gw.example.org:65535"},
      {"rfc2217://h:1?timeout=60", server(DeviceKind::rfc2217, "h", 1, 6000), "rfc2217://h:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DeviceText got;
    std::string error;
    const bool ok = parse_device_text(c.text, got, error);
    if (c.name == nullptr) {
      EXPECT_FALSE(ok);  // a zone index is not taken
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(got, c.want);
    // The name is a normal form, not the text given: the scheme becomes lower case, and a closing
    // slash and the timeout go. An IPv6 host is held without its brackets and gets them back here.
    EXPECT_EQ(device_text_name(got), c.name);
  }
}

TEST(DeviceText, RefusesMalformedServerPortsSayingWhy) {
  // The rows sit at the edges of what is accepted: ports 0 and 65536, timeouts -1 and 61. A
  // timeout of 0.125 is refused though it lies in range, as it would be 12.5 hundredths.
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"tcp://bench3", "no port number"},
      {"tcp://bench3:", "the port must be a number from 1 to 65535"},
      {"tcp://bench3:0", "the port must be a number from 1 to 65535"},
      {"tcp://bench3:65536", "the port must be a number from 1 to 65535"},
      {"tcp://bench3:40x1", "the port must be a number from 1 to 65535"},
      {"tcp://:4001", "no host"},
      {"tcp://::1:4001", "an IPv6 address must stand in brackets"},
      {"rfc2217://[::1:4001", "the IPv6 address has no closing ]"},
      {"rfc2217://[]:4001", "no IPv6 address in the brackets"},
      {"rfc2217://[::1]4001", "no port number"},
      {"tcp://be nch:4001", "the host name holds a character a name cannot hold"},
      {"tcp://user@bench:4001", "the host name holds a character a name cannot hold"},
      {"tcp://bench:4001?timeout=61", "timeout takes seconds from 0 to 60, such as 0.5 or 2"},
      {"tcp://bench:4001?timeout=-1", "timeout takes seconds from 0 to 60, such as 0.5 or 2"},
      {"tcp://bench:4001?timeout=0.125", "timeout takes seconds from 0 to 60, such as 0.5 or 2"},
      {"tcp://bench:4001?timeout=", "timeout takes seconds from 0 to 60, such as 0.5 or 2"},
      {"tcp://bench:4001?baud=9600", "the only setting after ? is timeout=SECONDS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DeviceText got;
    std::string error;
    EXPECT_FALSE(parse_device_text(c.text, got, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // rfind from position 0 can match only at the start, so the message must open with the quoted
    // text as it was given.
    EXPECT_EQ(error.rfind("\"" + std::string(c.text) + "\": ", 0), 0u) << error;
  }
  DeviceText got;
  std::string error;
  EXPECT_FALSE(parse_device_text("", got, error));
}

TEST(DeviceText, SameServerPortWhicheverWayItIsWritten) {
  const auto identity = [](const char* text) {
    DeviceText d;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns
    // one.
    EXPECT_TRUE(parse_device_text(text, d, error)) << error;
    return device_identity(d);
  };
  // Scheme, timeout and the case of the host do not count towards the identity; host and port do.
  EXPECT_EQ(identity("tcp://Bench3:4001"), identity("rfc2217://bench3:4001?timeout=1"));
  EXPECT_NE(identity("tcp://bench3:4001"), identity("tcp://bench3:4002"));
  EXPECT_NE(identity("tcp://bench3:4001"), identity("tcp://bench4:4001"));
  EXPECT_EQ(identity("/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_TRUE(is_network_device_text("RFC2217://x:1"));
  // Only a scheme in front makes a network text; "tcp" within a path does not.
  EXPECT_FALSE(is_network_device_text("/dev/tcp"));
}

// The line's time: 72 characters of a "G1" block take 0.6 s at 1200 bit/s 8N1; what is
// handed while the line is busy follows what is on it, and a line left idle starts again
// when handed.
TEST(LinePacer, CountsEachCharacterOnceInOrder) {
  using namespace std::chrono;
  EXPECT_EQ(line_time(72, 1200, 10, 1), milliseconds(600));
  EXPECT_EQ(line_time(72, 1200, 10, 10), milliseconds(60));
  // 10 bits at 1200 bit/s are 8333.3 microseconds; the integer division drops the fraction.
  EXPECT_EQ(line_time(1, 1200, line_bits_per_char(8, 1, 'N'), 1), microseconds(8333));
  // One start bit, 7 data bits, one parity bit and 2 stop bits.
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
  // The pacer carries its busy time from step to step. The 2 characters handed at 100000 wait
  // until 600000 and add 16666, giving 616666; the block handed at 2000000 finds the line idle and
  // ends 600000 later.
  for (const Step& s : steps) EXPECT_EQ(pacer.sent(s.chars, t0 + s.handed) - t0, s.free);
}

TEST(Telnet, TakesCommandsOutOfTheDataAcrossReads) {
  // Streams holding a NUL are built with an explicit length, since a plain literal would end at
  // it. Literals are split after some hex escapes so that a following digit or letter is not read
  // as part of the escape.
  struct Case {
    std::string stream;
    std::string data;
    std::vector<telnet::Event> events;
    // When false, the NUL after a carriage return is dropped from the data; when true it is kept,
    // as the last two rows show for the same bytes.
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
        // Feeding single bytes cuts every command at each possible place, so the parser must keep
        // its state between calls, and data and events must be added to rather than replaced.
        for (std::size_t i = 0; i < c.stream.size(); ++i) parser.feed({bytes + i, 1}, data, events, c.binary);
      } else {
        parser.feed({bytes, c.stream.size()}, data, events, c.binary);
      }
      EXPECT_EQ(data, c.data);
      // ASSERT stops here on a wrong count, before the loop indexes both lists.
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
  // Without binary mode a NUL follows the carriage return, making 6 bytes; 0xff is doubled in both
  // modes.
  EXPECT_EQ(telnet::escape(data, false), std::string("\x05\xff\xff\r\0G", 6));
}

}  // namespace
