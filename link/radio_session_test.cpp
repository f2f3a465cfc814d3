#include "link/radio_session.h"

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "link/link_test_support.h"
#include "sim/radio_core.h"

namespace {

int make_pipe(int fds[2]) {
#if defined(_WIN32)
  return ::_pipe(fds, 64, 0x8000 /* _O_BINARY */);
#else
  return ::pipe(fds);
#endif
}

using Image = std::array<std::uint8_t, RADIO_MEMORY_SIZE>;

Image memory_with(std::uint8_t header, std::uint8_t tracking) {
  Image m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 7);
  m[3] = header;
  m[0x07E0 + 5] = tracking;
  return m;
}

// Sessions against the simulated radio on the in-memory line.
class RadioSessionTest : public LinkTest {
 protected:
  void radio(const Image& memory, const std::string& id, RadioFaults faults = {}) {
    core = std::make_unique<RadioCore>(memory, id, faults);
    line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      for (const std::uint8_t b : sent) core->receive(b, out);
      if (!out.empty()) l.deliver(out);
    });
  }
  std::unique_ptr<RadioCore> core;
};

// Every way out of a session ends it: the pause, "G9", the port closed, once.
TEST_F(RadioSessionTest, EveryWayOutEndsTheSessionOnce) {
  radio(memory_with(1, 2), "09");
  enum class Out { scope, explicit_end, failed_wake };
  for (const Out out : {Out::scope, Out::explicit_end, Out::failed_wake}) {
    SCOPED_TRACE(static_cast<int>(out));
    line.clear_sent();
    if (out == Out::failed_wake) radio(memory_with(1, 2), "09", {.no_wake = true});
    {
      RadioSession session({.events = &recorder, .device = line.source(), .clock = &clock});
      ASSERT_TRUE(session.is_open());
      const LinkFailure woke = session.wake();
      EXPECT_EQ(woke, out == Out::failed_wake ? LinkError::no_wake : LinkError::none);
      if (out == Out::explicit_end) {
        const std::uint32_t before = clock.now();
        session.end();
        EXPECT_EQ(clock.now() - before, static_cast<std::uint32_t>(RADIO_END_PAUSE));
      }
    }
    const std::vector<std::string> sends = line.sends();
    ASSERT_FALSE(sends.empty());
    EXPECT_EQ(sends.back(), "G9");
    EXPECT_EQ(std::count(sends.begin(), sends.end(), "G9"), 1);
    EXPECT_EQ(port_send_byte(port, 'x'), LinkError::not_open);  // the port is closed
  }
}

// A port that cannot be opened is said once and ends nothing.
TEST_F(RadioSessionTest, PortThatCannotBeOpenedSendsNothing) {
  line.set_missing(true);
  {
    RadioSession session({.events = &recorder, .device = line.source(), .clock = &clock});
    EXPECT_FALSE(session.is_open());
    EXPECT_EQ(session.open_failure(), LinkError::no_device);
    EXPECT_EQ(session.wake(), LinkError::not_open);
  }
  EXPECT_TRUE(line.sends().empty());
  EXPECT_EQ(messages.size(), 1u);
}

// A stop request cuts a wake short: a radio that never answers would hold the program for
// 12 s; the stop is taken within a tenth of a second, and the session still ends.
class StopAfter : public LinkClock {
 public:
  StopAfter(std::atomic<bool>& stop, std::uint32_t at) : stop_(stop), at_(at) {}
  std::uint32_t now() override { return now_; }
  void sleep(std::uint32_t h) override { advance(h); }
  void wait(std::condition_variable&, std::unique_lock<std::mutex>&, std::uint32_t h) override {
    advance(h);
  }

 private:
  void advance(std::uint32_t h) {
    now_ += h;
    if (now_ >= at_) stop_.store(true);
  }
  std::atomic<bool>& stop_;
  std::uint32_t at_;
  std::uint32_t now_ = 0;
};

TEST_F(RadioSessionTest, StopDuringTheWakeIsTakenAtOnce) {
  radio(memory_with(1, 2), "09", {.no_wake = true});
  for (const std::uint32_t at : {5u, 150u, 530u, 1100u}) {
    SCOPED_TRACE(at);
    std::atomic<bool> stop{false};
    StopAfter stopping(stop, at);
    line.clear_sent();
    {
      RadioSession session({.events = &recorder, .device = line.source(), .stop = &stop, .clock = &stopping});
      EXPECT_EQ(session.wake(), LinkError::cancelled);
      EXPECT_LE(stopping.now(), at + 10);
    }
    EXPECT_EQ(line.sends().back(), "G9");
  }
}

// A cable pulled in the middle of a session: the call that met it says so with the device
// and the system's error, taken where it happened, whether a send or the wait for an
// answer found the device gone. The failure keeps both once the session has ended and its
// device is closed.
TEST_F(RadioSessionTest, APulledCableKeepsTheDeviceAndTheSystemsErrorPastTheEnd) {
  enum class Pulled { before_a_block, inside_an_answer };
  for (const Pulled pulled : {Pulled::before_a_block, Pulled::inside_an_answer}) {
    SCOPED_TRACE(static_cast<int>(pulled));
    radio(memory_with(1, 2), "09");
    DeviceSource device = line.source();
    device.name = "/dev/ttyUSB3";
    RadioSession session({.events = &recorder, .device = device, .clock = &clock});
    ASSERT_EQ(session.handshake(), LinkError::none);
    LinkFailure failed;
    if (pulled == Pulled::before_a_block) {
      line.vanish(EIO);
      const std::array<std::uint8_t, RADIO_BLOCK_SIZE> block{};
      failed = radio_write_block(session.port(), block.data(), static_cast<int>(block.size()), 0);
    } else {
      line.set_responder([](std::span<const std::uint8_t> sent, MemoryLine& l) {
        if (std::string(sent.begin(), sent.end()) != "G3") return;
        l.deliver("0102");
        l.vanish(EIO);
      });
      Image readback{};
      failed = radio_read_memory(session.port(), readback.data(), 2048, RADIO_CHAR_TIMEOUT);
    }
    session.end();
    EXPECT_FALSE(session.port().is_open());
    EXPECT_EQ(failed, (LinkFailure{LinkError::device_lost, EIO, "/dev/ttyUSB3"}));
    EXPECT_EQ(link_failure_text(failed),
              "/dev/ttyUSB3: Serial device disconnected. (Input/output error)");
  }
}

// Before a write the session checks that the radio on the cable is the one that was read:
// its identification, header bytes 0 to 9 and the tracking block with its checksum.
TEST_F(RadioSessionTest, ConfirmRefusesAnyOtherRadio) {
  const Image read = memory_with(1, 2);
  const RadioIdentity expected = radio_identity_of("09", read);
  Image checksum_differs = read;
  checksum_differs[0x07FF] ^= 1;
  const struct {
    const char* what;
    Image memory;
    std::string id;
    LinkError result;
  } cases[] = {
      {"the same radio", read, "09", LinkError::none},
      {"another identification", read, "0A", LinkError::other_radio},
      {"another header", memory_with(9, 2), "09", LinkError::other_radio},
      {"other tracking data", memory_with(1, 9), "09", LinkError::other_radio},
      {"another tracking checksum", checksum_differs, "09", LinkError::other_radio},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    radio(c.memory, c.id);
    messages.clear();
    line.clear_sent();
    RadioSession session({.events = &recorder, .device = line.source(), .clock = &clock});
    ASSERT_EQ(session.wake(), LinkError::none);
    EXPECT_EQ(session.confirm(expected), c.result);
    if (c.result == LinkError::other_radio) {
      // Nothing more goes out: the session has ended, and says why.
      EXPECT_EQ(line.sends().back(), "G9");
      EXPECT_FALSE(session.is_open());
      EXPECT_EQ(messages, (std::vector<ShownMessage>{
                              {OTHER_RADIO_TEXT, LINK_WAIT_KEY, OTHER_RADIO_SECOND}}));
    } else {
      EXPECT_TRUE(session.is_open());
      EXPECT_TRUE(messages.empty());
    }
  }
}

}  // namespace

namespace {

// Two sessions open at once, each on its own line with its own messages: neither sees the
// other's radio or words, and the exit handler, when the program leaves without unwinding,
// ends both with "G9".
TEST(RadioSessions, EachHasItsOwnLineAndMessagesAndTheExitEndsEveryOne) {
  FakeClock clock;
  {
    MemoryLine a, b;
    std::vector<ShownMessage> said_a, said_b;
    RecordedMessages to_a(said_a), to_b(said_b);
    b.set_missing(true);
    RadioSession on_a({.events = &to_a, .device = a.source(), .clock = &clock});
    RadioSession on_b({.events = &to_b, .device = b.source(), .clock = &clock});
    EXPECT_TRUE(on_a.is_open());
    EXPECT_FALSE(on_b.is_open());
    EXPECT_TRUE(said_a.empty());
    EXPECT_EQ(said_b, (std::vector<ShownMessage>{{"Failed to initialize Comm Port.", LINK_WAIT_KEY}}));
    EXPECT_EQ(on_a.handshake(), LinkError::no_wake);  // nobody answers on a
    EXPECT_EQ(said_b.size(), 1u) << "a's handshake says nothing to b";
    EXPECT_EQ(b.opens(), 0);
  }

  int pipe_fds[2];
  ASSERT_EQ(make_pipe(pipe_fds), 0);
  EXPECT_EXIT(
      {
        static FakeClock child_clock;
        // Left open on purpose: std::exit does not unwind, the exit handler ends them.
        // Kept where the program can still reach them, as a program's own would be.
        static MemoryLine* lines[2];
        static RadioSession* sessions[2];
        for (int i = 0; i < 2; ++i) {
          lines[i] = new MemoryLine;
          const int fd = pipe_fds[1];
          lines[i]->set_responder([fd](std::span<const std::uint8_t> sent, MemoryLine&) {
            const std::string text(sent.begin(), sent.end());
            if (text == "G9") (void)!::write(fd, "E", 1);
          });
          sessions[i] = new RadioSession({.device = lines[i]->source(), .clock = &child_clock});
          if (!sessions[i]->is_open()) std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::close(pipe_fds[1]);
  std::string ends;
  char c = 0;
  while (::read(pipe_fds[0], &c, 1) == 1) ends += c;
  ::close(pipe_fds[0]);
  EXPECT_EQ(ends, "EE") << "every session still open ends with G9";
}

}  // namespace
