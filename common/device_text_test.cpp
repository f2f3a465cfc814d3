/*
 * Checks the device text parser in three ways: texts it must take, texts it must refuse with the
 * right reason, and spellings that must count as the same port. The first two tests run tables of
 * cases, each traced by its text so that a failure names its row. Accepted texts are compared as
 * whole DeviceText values, then through the name that messages show.
 */
#include "common/device_text.h"

#include <gtest/gtest.h>

namespace {

DeviceText local(const char* path) {
  DeviceText d;
  d.path = path;
  return d;
}
DeviceText server(DeviceKind kind, const char* host, int port, std::optional<int> allowance = {}) {
  DeviceText d;
  d.kind = kind;
  d.host = host;
  d.port = port;
  d.allowance = allowance;
  return d;
}

// The expected names also pin what is dropped on the way back: the case of the prefix, a trailing
// slash and the timeout.
TEST(DeviceText, ParsesPathsAndServerPorts) {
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
    // A null name marks a row that must be refused; its want value is never looked at.
    if (c.name == nullptr) {
      EXPECT_FALSE(ok);  // a zone index is not taken
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(device_text_name(got), c.name);
  }
}

TEST(DeviceText, RefusesMalformedServerPortsSayingWhy) {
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
    // Searching backwards from position 0 can match only at the start, so this demands that the
    // message open with the quoted text.
    EXPECT_EQ(error.rfind("\"" + std::string(c.text) + "\": ", 0), 0u) << error;
  }
  // Empty text stands outside the table because its message quotes nothing; only the refusal is
  // checked.
  DeviceText got;
  std::string error;
  EXPECT_FALSE(parse_device_text("", got, error));
}

TEST(DeviceText, SameServerPortWhicheverWayItIsWritten) {
  const auto identity = [](const char* text) {
    DeviceText d;
    std::string error;
    EXPECT_TRUE(parse_device_text(text, d, error)) << error;
    return device_identity(d);
  };
  // Host case, protocol and timeout all differ here, yet the identity must match, while another
  // port or another host must change it.
  EXPECT_EQ(identity("tcp://Bench3:4001"), identity("rfc2217://bench3:4001?timeout=1"));
  EXPECT_NE(identity("tcp://bench3:4001"), identity("tcp://bench3:4002"));
  EXPECT_NE(identity("tcp://bench3:4001"), identity("tcp://bench4:4001"));
  EXPECT_EQ(identity("/dev/ttyUSB0"), "/dev/ttyUSB0");
  // The prefix alone decides, in either case; a path that merely contains "tcp" stays local.
  EXPECT_TRUE(is_network_device_text("RFC2217://x:1"));
  EXPECT_FALSE(is_network_device_text("/dev/tcp"));
}

}  // namespace
