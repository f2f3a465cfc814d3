#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "link/backend/posix_serial.h"
#include "common/file_util.h"
#include "link/link_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using PortTest = LinkTest;

TEST_F(PortTest, PortNumberTwoSelectsComTwoAndAnyOtherComOne) {
  struct Case {
    int port;
    int index;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 0}, Case{0, 0}, Case{-7, 0}}) {
    SCOPED_TRACE(c.port);
    ASSERT_EQ(port_open(c.port), 1);
    line.deliver("x");
    EXPECT_EQ(port_pending(c.index), 1);
    EXPECT_EQ(port_pending(1 - c.index), 0);
    EXPECT_EQ(port_close(c.port), 1);
    port_flush(c.index);
  }
}

TEST_F(PortTest, MissingDeviceShowsMessageAndLeavesPortClosed) {
  line.set_missing(true);
  EXPECT_EQ(port_open(1), 0);
  EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Failed to initialize Comm Port.", MSG_CONTINUE}}));
  EXPECT_EQ(port_send_byte(0, 'x'), 0);
  EXPECT_EQ(port_receive_byte(0, 200), PORT_FAULT);  // nothing to wait for
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(port_close(1), 1);  // closing a port that never opened is quiet
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(PortTest, ReceiveByteTimesOutAfterItsHundredths) {
  ASSERT_EQ(port_open(1), 1);
  EXPECT_EQ(port_receive_byte(0, 0), PORT_TIMEOUT);
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(port_receive_byte(0, 200), PORT_TIMEOUT);
  EXPECT_EQ(clock.now(), 200u);
  line.deliver("\xA5");
  EXPECT_EQ(port_receive_byte(0, 0), 0xA5);  // a waiting byte is taken even with no time-out
  EXPECT_EQ(clock.now(), 200u);
}

TEST_F(PortTest, ReceiveReplyStopsAtHighBitOrTimeOutAndEndsWithNul) {
  struct Case {
    std::string input;
    int length;
    int result;
    std::string text;
    std::uint32_t waited;
  };
  const Case cases[] = {
      {"05", 2, 2, "05", 0},
      {"057", 2, 2, "05", 0},            // stops after length characters
      {"0\x85", 2, 1, "0", 0},           // bit 7 ends the answer, replaced by NUL
      {"\xFF", 2, 0, "", 0},
      {"", 2, 0, "", 200},               // a time-out counts as 0xFF
      {"7", 2, 1, "7", 200},
  };
  ASSERT_EQ(port_open(1), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    port_flush(0);
    line.deliver(c.input);
    char buf[8];
    std::memset(buf, '?', sizeof buf);
    const std::uint32_t start = clock.now();
    EXPECT_EQ(port_receive_reply(0, buf, c.length, 200), c.result);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(clock.now() - start, c.waited);
  }
}

TEST_F(PortTest, FlushDiscardsUnreadButKeepsWhatArrivesAfter) {
  ASSERT_EQ(port_open(1), 1);
  line.deliver("abc");
  port_flush(0);
  EXPECT_EQ(port_pending(0), 0);
  EXPECT_EQ(port_read_buffered(0), 0);
  line.deliver("d");
  EXPECT_EQ(port_receive_byte(0, 0), 'd');
}

TEST_F(PortTest, RingWrapsAndKeepsOrder) {
  ASSERT_EQ(port_open(1), 1);
  std::vector<std::uint8_t> bytes(PORT_RING_SIZE);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  line.deliver(bytes);
  PortRingState s = port_ring_state(0);
  EXPECT_EQ(s.write_index, 0);
  EXPECT_EQ(s.count, PORT_RING_SIZE);
  EXPECT_EQ(port_error(0), PortError::none);  // full, not overflowing
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(port_read_buffered(0), bytes[i]);
  line.deliver("XYZ");  // stored over the bytes just read, at the start of the ring
  for (std::size_t i = 100; i < bytes.size(); ++i) ASSERT_EQ(port_receive_byte(0, 0), bytes[i]);
  EXPECT_EQ(port_receive_byte(0, 0), 'X');
  EXPECT_EQ(port_receive_byte(0, 0), 'Y');
  EXPECT_EQ(port_receive_byte(0, 0), 'Z');
  s = port_ring_state(0);
  EXPECT_EQ(s.read_index, 3);
  EXPECT_EQ(s.count, 0);
}

TEST_F(PortTest, OverflowFailsEveryReceiveUntilFlushed) {
  ASSERT_EQ(port_open(1), 1);
  line.deliver(std::string(PORT_RING_SIZE, 'A'));
  line.deliver("B");  // one byte too many
  EXPECT_EQ(port_error(0), PortError::overflow);
  EXPECT_EQ(port_receive_byte(0, 200), PORT_FAULT);
  EXPECT_EQ(port_receive_byte(0, 200), PORT_FAULT);  // no stale byte slips out later
  EXPECT_EQ(port_read_buffered(0), 0);
  EXPECT_EQ(clock.now(), 0u);
  port_flush(0);
  EXPECT_EQ(port_error(0), PortError::none);
  line.deliver("C");
  EXPECT_EQ(port_receive_byte(0, 0), 'C');
}

TEST_F(PortTest, VanishedDeviceEndsWaitsAtOnce) {
  ASSERT_EQ(port_open(1), 1);
  line.deliver("k");
  line.vanish();
  EXPECT_EQ(port_receive_byte(0, 200), 'k');  // what came before is still real
  EXPECT_EQ(port_receive_byte(0, 200), PORT_FAULT);
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(port_error(0), PortError::device_lost);
  EXPECT_EQ(port_send_byte(0, 'x'), 0);
  EXPECT_EQ(port_send_string(0, "G9"), 0);
  // Reopening finds the device again.
  ASSERT_EQ(port_close(1), 1);
  ASSERT_EQ(port_open(1), 1);
  EXPECT_EQ(port_error(0), PortError::none);
}

TEST_F(PortTest, TextGoesOutAsOneSendAndStuckTransmitterIsReported) {
  ASSERT_EQ(port_open(1), 1);
  EXPECT_EQ(port_send_string(0, "G40A0000"), 8);
  EXPECT_EQ(port_send_byte(0, 0x05), 1);
  EXPECT_EQ(line.sends(), (std::vector<std::string>{"G40A0000", "\x05"}));
  EXPECT_EQ(port_send_string(0, ""), 0);
  line.set_transmitter_stuck(true);
  EXPECT_EQ(port_send_byte(0, 'x'), 0);
  EXPECT_EQ(port_send_string(0, "G9"), 0);
  EXPECT_EQ(port_error(0), PortError::transmit_timeout);
}

TEST_F(PortTest, SetLineTranslatesDivisorAndFraming) {
  ASSERT_EQ(port_open(1), 1);
  EXPECT_EQ(port_set_line(0, 96, 3, 0, 0), 1);
  EXPECT_EQ(line.line_bit_rate(), 1200);
  EXPECT_EQ(line.line_data_bits(), 8);
  EXPECT_EQ(port_set_line(0, 0, 3, 0, 0), 0);
}

TEST_F(PortTest, SessionClosesThePortOnEveryWayOut) {
  {
    PortSession session(2);
    ASSERT_TRUE(session.is_open());
    EXPECT_EQ(port_send_string(1, "G9"), 2);
  }
  EXPECT_EQ(port_send_string(1, "G9"), 0);  // closed again
  EXPECT_EQ(port_error(1), PortError::not_open);
  line.set_missing(true);
  PortSession missing(1);
  EXPECT_FALSE(missing.is_open());
}

TEST_F(PortTest, DelayCountsHundredthsOnTheLinkClock) {
  delay(20);
  delay(0);
  delay(-5);
  EXPECT_EQ(clock.now(), 20u);
}

// The reader side runs in another thread here, on the real clock: bytes handed over while
// the program waits wake it, and none are lost or reordered.
TEST(PortThreads, WaitingReceiverIsWokenAndSeesEveryByteInOrder) {
  MemoryLine line;
  ASSERT_EQ(port_open(1), 1);
  constexpr int total = 6000;
  std::thread radio([&] {
    for (int i = 0; i < total; i += 40) {
      std::vector<std::uint8_t> chunk;
      for (int j = i; j < i + 40 && j < total; ++j) chunk.push_back(static_cast<std::uint8_t>(j % 256));
      line.deliver(chunk);
      if (i % 400 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < total; ++i) ASSERT_EQ(port_receive_byte(0, 200), i % 256) << i;
  radio.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  port_close_all();
}

// The POSIX device on a pseudo-terminal: bytes both ways, and the far end closing ends a
// wait at once instead of after its time-out.
TEST(PosixSerial, TalksOverPseudoTerminalAndNoticesHangUp) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(master, &tio), 0);
  ::cfmakeraw(&tio);
  ASSERT_EQ(::tcsetattr(master, TCSANOW, &tio), 0);
  ::setenv("RVX_COM2", ::ptsname(master), 1);
  ASSERT_EQ(posix_serial_path(1), ::ptsname(master));

  ASSERT_EQ(port_open(2), 1);
  EXPECT_EQ(port_set_line(1, 96, 3, 0, 0), 1);
  EXPECT_EQ(port_send_string(1, "G2"), 2);
  char got[3] = {};
  ASSERT_EQ(::read(master, got, 2), 2);
  EXPECT_STREQ(got, "G2");
  ASSERT_EQ(::write(master, "09", 2), 2);
  EXPECT_EQ(port_receive_byte(1, 200), '0');
  EXPECT_EQ(port_receive_byte(1, 200), '9');

  ::close(master);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port_receive_byte(1, 500), PORT_FAULT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(port_error(1), PortError::device_lost);
  EXPECT_EQ(port_close(2), 1);
  ::unsetenv("RVX_COM2");
}

TEST(PosixSerial, ADeviceThatCannotBeOpenedNamesItselfAndTheCause) {
  std::vector<ShownMessage> shown;
  link_set_message_hook(
      [](const char* text, int mode, const char* second, void* c) {
        static_cast<std::vector<ShownMessage>*>(c)->push_back({text, mode, second ? second : ""});
      },
      &shown);
  TempDir dir;
  write_bytes(dir.file("plain"), {1, 2, 3});
  // A pseudo-terminal that only its owner may open, for the permission case.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master);
  ASSERT_EQ(::grantpt(master.get()), 0);
  ASSERT_EQ(::unlockpt(master.get()), 0);
  const std::string pty = ::ptsname(master.get());
  struct Case {
    std::string device;
    PortError cause;
    bool skip_as_root;
  } cases[] = {
      {"/nonexistent/serial", PortError::no_such_device, false},
      {"/dev/null", PortError::not_serial_device, false},
      {dir.file("plain"), PortError::not_serial_device, false},
      {dir.path().string(), PortError::not_serial_device, false},
      {pty, PortError::permission_denied, true},
  };
  ::chmod(pty.c_str(), 0);
  for (const Case& c : cases) {
    if (c.skip_as_root && ::geteuid() == 0) continue;  // root opens it anyway
    SCOPED_TRACE(c.device);
    shown.clear();
    posix_serial_override(c.device);
    EXPECT_EQ(port_open(1), 0);
    EXPECT_EQ(port_error(0), c.cause);
    EXPECT_EQ(shown, (std::vector<ShownMessage>{{"Failed to initialize Comm Port.", MSG_CONTINUE,
                                                 c.device + ": " + port_error_text(c.cause)}}));
  }
  EXPECT_STREQ(port_error_text(PortError::busy), "busy");
  posix_serial_override("");
  link_set_message_hook(nullptr, nullptr);
}

TEST(PosixSerial, DeviceFromTheCommandLineWinsOverTheEnvironment) {
  ::setenv("RVX_COM1", "/dev/ttyS0", 1);
  ::setenv("RVX_COM2", "/dev/ttyS1", 1);
  posix_serial_override("/dev/ttyUSB3");
  EXPECT_EQ(posix_serial_path(0), "/dev/ttyUSB3");
  EXPECT_EQ(posix_serial_path(1), "/dev/ttyUSB3");
  posix_serial_override("");
  EXPECT_EQ(posix_serial_path(0), "/dev/ttyS0");
  EXPECT_EQ(posix_serial_path(1), "/dev/ttyS1");
  ::unsetenv("RVX_COM1");
  ::unsetenv("RVX_COM2");
}

}  // namespace
