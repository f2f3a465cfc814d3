#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "link/backend/posix_serial.h"
#include "link/link_test_support.h"
#include "link/radio_session.h"

namespace {

using PortTest = LinkTest;

// The text a technician gives for a device becomes the port's device as written: the port
// names it so in every message and log, and RVX_COM_PACE=1, read once when the source is
// made, paces its sends. A source with no device opens nothing.
TEST(DeviceSource, NamesTheDeviceAsGivenAndTakesThePaceOnce) {
  const struct {
    const char* text;
    const char* pace;  // RVX_COM_PACE, null: unset
    bool paced;
  } cases[] = {{"/dev/ttyUSB1", nullptr, false}, {"/dev/ttyS1", "1", true},
               {"/dev/pts/7", "0", false},       {"/dev/ttyACM0", "yes", false}};
  for (const auto& c : cases) {
    if (c.pace != nullptr) ::setenv("RVX_COM_PACE", c.pace, 1);
    else ::unsetenv("RVX_COM_PACE");
    const DeviceSource source = device_source(c.text);
    ::unsetenv("RVX_COM_PACE");
    EXPECT_EQ(source.name, c.text);
    EXPECT_EQ(source.pace, c.paced) << c.text;
    const SerialPort p(source);
    EXPECT_EQ(p.device_name(), c.text);
    EXPECT_FALSE(p.is_open());
  }
  EXPECT_EQ(open_device(DeviceSource{}), nullptr);
  SerialPort none{DeviceSource{}};
  EXPECT_EQ(none.open(), LinkError::no_device);
  EXPECT_EQ(none.device_name(), "");
}

// What Windows opens for a COM port the technician names: the short name in either case or
// the device path, COM1 to COM255; anything else is no COM port (a path stays a path).
TEST(DeviceSource, ComPortNamesBecomeTheDevicePathWindowsOpens) {
  const struct {
    const char* text;
    const char* path;
    int number;
  } cases[] = {
      {"COM3", R"(\\.\COM3)", 3},       {"com12", R"(\\.\COM12)", 12},
      {"Com1", R"(\\.\COM1)", 1},       {R"(\\.\COM12)", R"(\\.\COM12)", 0},
      {R"(\\.\com7)", R"(\\.\COM7)", 0}, {"COM255", R"(\\.\COM255)", 255},
      {"COM256", "", 0},                 {"COM0", "", 0},
      {"COM03", "", 0},                  {"COM", "", 0},
      {"COM3:", "", 0},                  {"COMX", "", 0},
      {"/dev/ttyS0", "", 0},             {R"(\\.\pipe\radio)", "", 0},
      {"", "", 0},                       {"LPT1", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(com_port_path(c.text), c.path) << c.text;
    EXPECT_EQ(com_port_number(c.text), c.number) << c.text;
  }
}

// A port that cannot be opened gives its cause and stays closed; the port says nothing,
// the session that wanted it shows the message.
TEST_F(PortTest, MissingDeviceGivesItsCauseAndLeavesPortClosed) {
  line.set_missing(true);
  EXPECT_EQ(port.open(), LinkError::no_device);
  // A test's line has no system error and no name; a time-out never has a system error.
  EXPECT_EQ(port.failure(LinkError::no_device), (LinkFailure{LinkError::no_device, 0, ""}));
  EXPECT_EQ(port.failure(LinkError::timed_out), (LinkFailure{LinkError::timed_out, 0, ""}));
  EXPECT_FALSE(port.failure(LinkError::none).failed());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(port_send_byte(port, 'x'), LinkError::not_open);
  EXPECT_EQ(port_receive_byte(port, 200).failure, LinkError::not_open);  // nothing to wait for
  EXPECT_EQ(port_set_line(port, 96, 3, 0, 0), LinkError::not_open);
  EXPECT_EQ(clock.now(), 0u);
  port.close();  // closing a port that never opened is quiet
  line.set_open_error(LinkError::busy);
  EXPECT_EQ(port.open(), LinkError::busy);
  EXPECT_TRUE(messages.empty());
  {
    RadioSession session({.events = &recorder, .device = line.source(), .clock = &clock});
    EXPECT_EQ(session.open_failure(), LinkError::busy);
  }
  EXPECT_EQ(messages, (std::vector<ShownMessage>{{"Failed to initialize Comm Port.", LINK_WAIT_KEY}}));
}

TEST_F(PortTest, ReceiveByteTimesOutAfterItsHundredths) {
  ASSERT_EQ(port.open(), LinkError::none);
  EXPECT_EQ(port_receive_byte(port, 0).failure, LinkError::timed_out);
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(port_receive_byte(port, 200).failure, LinkError::timed_out);
  EXPECT_EQ(clock.now(), 200u);
  line.deliver("\xA5");
  const PortByte got = port_receive_byte(port, 0);  // a waiting byte is taken even with no time-out
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(got.value, 0xA5);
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
  ASSERT_EQ(port.open(), LinkError::none);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    port_flush(port);
    line.deliver(c.input);
    char buf[8];
    std::memset(buf, '?', sizeof buf);
    const std::uint32_t start = clock.now();
    EXPECT_EQ(port_receive_reply(port, buf, c.length, 200), c.result);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(clock.now() - start, c.waited);
  }
}

TEST_F(PortTest, FlushDiscardsUnreadButKeepsWhatArrivesAfter) {
  ASSERT_EQ(port.open(), LinkError::none);
  line.deliver("abc");
  port_flush(port);
  EXPECT_EQ(port_pending(port), 0);
  EXPECT_EQ(port_read_buffered(port), 0);
  line.deliver("d");
  EXPECT_EQ(port_receive_byte(port, 0).value, 'd');
}

TEST_F(PortTest, RingWrapsAndKeepsOrder) {
  ASSERT_EQ(port.open(), LinkError::none);
  std::vector<std::uint8_t> bytes(PORT_RING_SIZE);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  line.deliver(bytes);
  EXPECT_EQ(port_pending(port), PORT_RING_SIZE);  // full, not overflowing
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(port_read_buffered(port), bytes[i]);
  line.deliver("XYZ");  // stored over the bytes just read, at the start of the ring
  EXPECT_EQ(port_pending(port), PORT_RING_SIZE - 100 + 3);
  for (std::size_t i = 100; i < bytes.size(); ++i) {
    const PortByte b = port_receive_byte(port, 0);
    ASSERT_TRUE(b.ok()) << i;
    ASSERT_EQ(b.value, bytes[i]) << i;
  }
  EXPECT_EQ(port_receive_byte(port, 0).value, 'X');
  EXPECT_EQ(port_receive_byte(port, 0).value, 'Y');
  EXPECT_EQ(port_receive_byte(port, 0).value, 'Z');
  EXPECT_EQ(port_pending(port), 0);
  EXPECT_EQ(port_receive_byte(port, 0).failure, LinkError::timed_out);
}

TEST_F(PortTest, OverflowFailsEveryReceiveUntilFlushed) {
  ASSERT_EQ(port.open(), LinkError::none);
  line.deliver(std::string(PORT_RING_SIZE, 'A'));
  line.deliver("B");  // one byte too many
  EXPECT_EQ(port_receive_byte(port, 200).failure, LinkError::overflow);
  EXPECT_EQ(port_receive_byte(port, 200).failure, LinkError::overflow);  // no stale byte slips out later
  EXPECT_EQ(port_read_buffered(port), 0);
  EXPECT_EQ(clock.now(), 0u);
  port_flush(port);
  EXPECT_EQ(port_receive_byte(port, 0).failure, LinkError::timed_out);
  line.deliver("C");
  EXPECT_EQ(port_receive_byte(port, 0).value, 'C');
}

TEST_F(PortTest, VanishedDeviceEndsWaitsAtOnce) {
  ASSERT_EQ(port.open(), LinkError::none);
  line.deliver("k");
  line.vanish();
  EXPECT_EQ(port_receive_byte(port, 200).value, 'k');  // what came before is still real
  EXPECT_EQ(port_receive_byte(port, 200).failure, LinkError::device_lost);
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(port_send_byte(port, 'x'), LinkError::device_lost);
  EXPECT_EQ(port_send_string(port, "G9"), LinkError::device_lost);
  // Reopening finds the device again.
  port.close();
  ASSERT_EQ(port.open(), LinkError::none);
  EXPECT_EQ(port_receive_byte(port, 0).failure, LinkError::timed_out);
  EXPECT_EQ(port_send_byte(port, 'x'), LinkError::none);
}

TEST_F(PortTest, TextGoesOutAsOneSendAndStuckTransmitterIsReported) {
  ASSERT_EQ(port.open(), LinkError::none);
  EXPECT_EQ(port_send_string(port, "G40A0000"), LinkError::none);
  EXPECT_EQ(port_send_byte(port, 0x05), LinkError::none);
  EXPECT_EQ(line.sends(), (std::vector<std::string>{"G40A0000", "\x05"}));
  EXPECT_EQ(port_send_string(port, ""), LinkError::bad_request);
  line.set_transmitter_stuck(true);
  EXPECT_EQ(port_send_byte(port, 'x'), LinkError::transmit_timeout);
  EXPECT_EQ(port_send_string(port, "G9"), LinkError::transmit_timeout);
}

TEST_F(PortTest, SetLineTranslatesDivisorAndFraming) {
  ASSERT_EQ(port.open(), LinkError::none);
  EXPECT_EQ(port_set_line(port, 96, 3, 0, 0), LinkError::none);
  EXPECT_EQ(line.line_bit_rate(), 1200);
  EXPECT_EQ(line.line_data_bits(), 8);
  EXPECT_EQ(port_set_line(port, 0, 3, 0, 0), LinkError::bad_line);
}

TEST_F(PortTest, DelayCountsHundredthsOnTheLinkClock) {
  delay(port, 20);
  delay(port, 0);
  delay(port, -5);
  EXPECT_EQ(clock.now(), 20u);
}

// The reader side runs in another thread here, on the real clock: bytes handed over while
// the program waits wake it, and none are lost or reordered.
TEST(PortThreads, WaitingReceiverIsWokenAndSeesEveryByteInOrder) {
  MemoryLine line;
  SerialPort port(line.source());
  ASSERT_EQ(port.open(), LinkError::none);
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
  for (int i = 0; i < total; ++i) {
    const PortByte b = port_receive_byte(port, 200);
    ASSERT_TRUE(b.ok()) << i;
    ASSERT_EQ(b.value, i % 256) << i;
  }
  radio.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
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
  SerialPort com2(device_source(::ptsname(master)));
  EXPECT_EQ(com2.device_name(), ::ptsname(master));
  ASSERT_EQ(com2.open(), LinkError::none);
  EXPECT_EQ(port_set_line(com2, 96, 3, 0, 0), LinkError::none);
  EXPECT_EQ(port_send_string(com2, "G2"), LinkError::none);
  char got[3] = {};
  ASSERT_EQ(::read(master, got, 2), 2);
  EXPECT_STREQ(got, "G2");
  ASSERT_EQ(::write(master, "09", 2), 2);
  EXPECT_EQ(port_receive_byte(com2, 200).value, '0');
  EXPECT_EQ(port_receive_byte(com2, 200).value, '9');

  ::close(master);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port_receive_byte(com2, 500).failure, LinkError::device_lost);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  com2.close();
}

// A paced answer on a pseudo-terminal at 19200 bit/s, one character at a time as a radio
// sends it: the receiver that expects it is woken for lines of it, not for each character,
// and still gets every byte in order; an answer shorter than expected reaches it once the
// line falls quiet, not at its time-out.
TEST(PosixSerial, ExpectedAnswerWakesTheReceiverForLinesNotCharacters) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  termios tio{};
  ASSERT_EQ(::tcgetattr(master, &tio), 0);
  ::cfmakeraw(&tio);
  ASSERT_EQ(::tcsetattr(master, TCSANOW, &tio), 0);
  SerialPort port(device_source(::ptsname(master)));
  ASSERT_EQ(port.open(), LinkError::none);
  ASSERT_EQ(port_set_line(port, 6, 3, 0, 0), LinkError::none);  // 19200 bit/s: 521 us a character

  const auto switches = [] {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
  };
  struct Case {
    const char* what;
    int expected;  // what port_expect announces
    int sent;      // what the far end sends
  } cases[] = {{"an answer of whole lines", 4 * 66, 4 * 66}, {"an answer cut short", 66, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port_expect(port, c.expected);
    std::thread radio([&] {
      for (int i = 0; i < c.sent; ++i) {
        const char b = static_cast<char>('A' + i % 26);
        ASSERT_EQ(::write(master, &b, 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(521));
      }
    });
    const long before = switches();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < c.sent; ++i) {
      const PortByte b = port_receive_byte(port, 200);
      ASSERT_TRUE(b.ok()) << i;
      ASSERT_EQ(b.value, 'A' + i % 26) << i;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const long woken = switches() - before;
    radio.join();
    // Well before a time-out: a receive waits 2 s for a character.
    EXPECT_LT(took, std::chrono::seconds(1));
    // Woken for each line and a few times more, never for every character.
    EXPECT_LT(woken, c.sent / 4 + 8) << woken << " wakes for " << c.sent << " characters";
  }
  port.close();
  ::close(master);
}

// The failure keeps the system's error and the device with the cause.
TEST(PosixSerial, DeviceThatCannotBeOpenedIsAMissingPortNamedWithItsCause) {
  std::vector<ShownMessage> shown;
  RecordedMessages recorder(shown);
  const struct {
    const char* device;
    LinkError cause;
    int os_error;
  } cases[] = {
      {"/nonexistent/serial", LinkError::no_device, ENOENT},
      {"/dev/null", LinkError::not_a_terminal, ENOTTY},  // exists, but is no terminal
      {"/", LinkError::not_a_terminal, EISDIR},          // a directory
  };
  for (const auto& c : cases) {
    shown.clear();
    const RadioSession session({.events = &recorder, .device = device_source(c.device)});
    EXPECT_EQ(session.open_failure(), c.cause);
    EXPECT_EQ(session.open_failure(), (LinkFailure{c.cause, c.os_error, c.device}));
    EXPECT_EQ(link_failure_text(session.open_failure()),
              std::string(c.device) + ": " + link_error_text(c.cause) + " (" +
                  std::strerror(c.os_error) + ")");
    EXPECT_EQ(shown, (std::vector<ShownMessage>{{"Failed to initialize Comm Port.", LINK_WAIT_KEY,
                                                 std::string(c.device) + ": " +
                                                     link_error_text(c.cause) + " " +
                                                     PORT_CHOICE_HINT}}));
  }
}

// Busy and permission denied cannot be made to happen for every user (root opens anything),
// so the errno table is checked on its own; the texts are what a program shows as the cause.
TEST(PosixSerial, OpenErrnoGivesTheCause) {
  const struct {
    int error_number;
    LinkError cause;
    const char* text;
  } cases[] = {
      {ENOENT, LinkError::no_device, "No such device."},
      {ENXIO, LinkError::no_device, "No such device."},
      {ENODEV, LinkError::no_device, "No such device."},
      {EACCES, LinkError::permission_denied, "Permission denied."},
      {EPERM, LinkError::permission_denied, "Permission denied."},
      {EBUSY, LinkError::busy, "Device busy."},
      {ENOTTY, LinkError::not_a_terminal, "Not a serial device."},
      {EISDIR, LinkError::not_a_terminal, "Not a serial device."},
      {EIO, LinkError::open_failed, "Device cannot be set up."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_error_from_errno(c.error_number), c.cause) << c.error_number;
    EXPECT_STREQ(link_error_text(c.cause), c.text);
  }
}

// A terminal another program holds exclusively (TIOCEXCL) is busy, for anyone but root.
TEST(PosixSerial, ExclusiveTerminalIsBusy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens a terminal held exclusively";
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int holder = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
  SerialPort com1(device_source(::ptsname(master)));
  EXPECT_EQ(com1.open(), LinkError::busy);
  ::close(holder);
  ::close(master);
}

// The terminal the program runs in is never a radio's port, however it is named: the
// terminal of standard error, the controlling terminal by its own name, /dev/tty. A
// terminal of its own is opened as usual. Run in a child that makes the pseudo-terminal
// its controlling terminal (a session of its own), so the test's own terminal is not
// touched.
TEST(PosixSerial, OwnTerminalIsRefusedBeforeAnythingIsSent) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string own = ::ptsname(master);
  const int spare = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(spare, 0);
  ASSERT_EQ(::grantpt(spare), 0);
  ASSERT_EQ(::unlockpt(spare), 0);
  const std::string other = ::ptsname(spare);

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct NullSink : ReceiveSink {
      void received(std::span<const std::uint8_t>) override {}
      void device_lost() override {}
    } sink;
    int answers[4] = {-1, -1, -1, -1};
    const auto open_at = [&sink](const std::string& path) {
      auto device = make_posix_serial_at(path, false);
      const LinkError got = device->start(sink);
      device->stop();
      return static_cast<int>(got);
    };
    // Standard error on the terminal, not yet the controlling one.
    const int saved_err = ::dup(STDERR_FILENO);
    const int on_err = ::open(own.c_str(), O_RDWR | O_NOCTTY);
    ::dup2(on_err, STDERR_FILENO);
    answers[0] = open_at(own);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(on_err);
    // Now the controlling terminal of a session of its own, on no standard descriptor.
    ::setsid();
    const int controlling = ::open(own.c_str(), O_RDWR);
    answers[1] = open_at(own);
    answers[2] = open_at("/dev/tty");
    answers[3] = open_at(other);
    ::close(controlling);
    (void)!::write(report[1], answers, sizeof answers);
    ::_exit(0);
  }
  ::close(report[1]);
  int answers[4] = {};
  ASSERT_EQ(::read(report[0], answers, sizeof answers), static_cast<ssize_t>(sizeof answers));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const LinkError own_terminal = LinkError::own_terminal;
  EXPECT_EQ(static_cast<LinkError>(answers[0]), own_terminal) << "on standard error";
  EXPECT_EQ(static_cast<LinkError>(answers[1]), own_terminal) << "controlling, by its name";
  EXPECT_EQ(static_cast<LinkError>(answers[2]), own_terminal) << "/dev/tty";
  EXPECT_EQ(static_cast<LinkError>(answers[3]), LinkError::none) << "a terminal of its own";
  // Nothing went out on the terminal refused.
  char sent[16];
  const int flags = ::fcntl(master, F_GETFL);
  ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
  EXPECT_LE(::read(master, sent, sizeof sent), 0);
  ::close(spare);
  ::close(master);
}

// Two programs on one port: the second is refused at once and told who holds the port,
// whether it honours the lock alone (root passes the terminal's exclusive mode) or not.
TEST(PosixSerial, SecondProgramOnOnePortIsRefusedWithTheHolder) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string path = ::ptsname(master);
  struct NullSink : ReceiveSink {
    void received(std::span<const std::uint8_t>) override {}
    void device_lost() override {}
  } sink;
  auto first = make_posix_serial_at(path, false);
  ASSERT_EQ(first->start(sink), LinkError::none);

  // The other program: a child process, which reports what its open said.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto second = make_posix_serial_at(path, false);
    const LinkError got = second->start(sink);
    const int answer[2] = {static_cast<int>(got), second->holder_pid()};
    (void)!::write(report[1], answer, sizeof answer);
    ::_exit(0);
  }
  int answer[2] = {};
  ASSERT_EQ(::read(report[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(static_cast<LinkError>(answer[0]), LinkError::busy);
  // Through the lock the holder is known; a terminal held exclusively names nobody.
  if (answer[1] != 0) {
    EXPECT_EQ(answer[1], ::getpid());
  }
  EXPECT_EQ(port_in_use_text(path, ::getpid()),
            path + " is in use by another program (pid " + std::to_string(::getpid()) + ").");
  EXPECT_EQ(port_in_use_text(path, 0), path + " is in use by another program.");

  // Once the first gives the port back, the next program gets it.
  first->stop();
  auto third = make_posix_serial_at(path, false);
  EXPECT_EQ(third->start(sink), LinkError::none);
  third->stop();
  ::close(report[0]);
  ::close(report[1]);
  ::close(master);
}

}  // namespace
