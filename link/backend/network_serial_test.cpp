// The network port against a small serial server of the tests' own on the loopback address
// (the simulated radio's core behind it), and against the real ser2net in front of a
// pseudo-terminal that the core answers on.
#include "link/backend/network_serial.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/file_util.h"
#include "link/backend/telnet.h"
#include "link/link_test_support.h"
#include "link/radio_protocol.h"
#include "link/radio_session.h"
#include "link/transfer.h"
#include "sim/radio_core.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Image = std::array<std::uint8_t, RADIO_MEMORY_SIZE>;

// Real time running `scale` times faster: the server answers from its own thread, so a wait
// must really wait (the fake clock's would end at once).
class FastClock : public LinkClock {
 public:
  explicit FastClock(unsigned scale) : scale_(scale) {}
  std::uint32_t now() override {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(us) * scale_ / 10'000u);
  }
  void sleep(std::uint32_t h) override { std::this_thread::sleep_for(real(h)); }
  void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t h) override {
    cv.wait_for(lock, real(h));
  }
  unsigned scale() const { return scale_; }

 private:
  std::chrono::microseconds real(std::uint32_t h) const { return std::chrono::microseconds(10'000ll * h / scale_); }
  unsigned scale_;
};

constexpr unsigned kScale = 20;
// The part of the memory the whole-run tests write and read back: eight blocks.
constexpr int kPart = 8 * 32;

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A serial server on 127.0.0.1 that serves one connection after another: raw, or Telnet
// with the COM-PORT-OPTION, with the faults a test asks for. What the radio's core answers
// goes back to the client.
class FakeServer {
 public:
  struct Behaviour {
    bool telnet = false;
    bool refuse_option = false;          // answers DONT COM-PORT-OPTION
    bool never_answer = false;           // agrees to the option, never confirms a setting
    std::uint32_t rate_answer = 1200;    // the bit rate it says it set
    int drop_after = -1;                 // closes after this many data bytes from the client
    bool busy = false;                   // "Port already in use" and close
    std::chrono::milliseconds answer_delay{0};  // before each of the radio's answers
    bool chatter = false;  // surrounds answers with Telnet commands the client must drop
    int unanswered_once = -1;  // leaves the first COM-PORT-OPTION command of this code unanswered
  };

  // On 127.0.0.1, or on ::1 with `ipv6` (listening() is false where the system has none).
  FakeServer(Behaviour b, RadioCore* core, bool ipv6 = false) : b_(b), core_(core), ipv6_(ipv6) {
    listen_.reset(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage st{};
    socklen_t len = 0;
    if (ipv6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&st);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&st);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&st), len) != 0 || ::listen(listen_.get(), 4) != 0) {
      if (!ipv6) std::abort();
      return;
    }
    ::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&st), &len);
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&st)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&st)->sin_port);
    listening_ = true;
    thread_ = std::thread([this] { serve(); });
  }
  bool listening() const { return listening_; }
  ~FakeServer() {
    stop_ = true;
    ::shutdown(listen_.get(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }

  int port() const { return port_; }
  std::string text(const char* prefix) const {
    return prefix + std::string(ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
  }
  // Everything the client sent, as it came over the wire.
  std::string wire() const {
    std::lock_guard lock(mutex_);
    return wire_;
  }
  // The data bytes the radio got.
  std::string data() const {
    std::lock_guard lock(mutex_);
    return data_;
  }
  // The COM-PORT-OPTION commands, each as its code and value, in order; "data" marks
  // where the first data byte came.
  std::vector<std::string> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  // The radio's memory, taken while the server's thread is not at it.
  RadioMemory memory() const {
    std::lock_guard lock(mutex_);
    return core_->memory();
  }
  bool awake() const {
    std::lock_guard lock(mutex_);
    return core_->awake();
  }
  // What the client answered to the server's requests (verb, option).
  std::vector<std::pair<std::uint8_t, std::uint8_t>> replies() const {
    std::lock_guard lock(mutex_);
    return replies_;
  }

 private:
  void send_all(int fd, const std::string& s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

  // Reads and drops what the client sends until it closes (at most 2 s).
  static void drain_until_closed(int fd) {
    std::uint8_t buf[512];
    for (int rounds = 0; rounds < 200; ++rounds) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) < 0) return;
      if ((p.revents & POLLIN) == 0) continue;
      if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
  }

  void serve() {
    while (!stop_) {
      UniqueFd c(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c) return;
      if (b_.busy) {
        if (b_.telnet) send_all(c.get(), telnet::command(telnet::DO, telnet::OPT_COM_PORT));
        send_all(c.get(), "Port already in use\r\n");
        // Closed as a server closes that has read what the client sent: a close with the
        // client's bytes unread would reset the connection and could throw the words away.
        ::shutdown(c.get(), SHUT_WR);
        drain_until_closed(c.get());
        continue;
      }
      if (b_.telnet) {
        send_all(c.get(), telnet::command(telnet::WILL, 1) + telnet::command(telnet::DO, 24));
      }
      connection(c.get());
    }
  }

  void connection(int fd) {
    telnet::Parser parser;
    int data_count = 0;
    std::uint8_t buf[512];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) == 0) {
        if (stop_) return;
        continue;
      }
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      std::string data;
      std::vector<telnet::Event> events;
      {
        std::lock_guard lock(mutex_);
        wire_.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
      }
      if (b_.telnet) {
        parser.feed({buf, static_cast<std::size_t>(n)}, data, events);
      } else {
        data.assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
      }
      for (const telnet::Event& e : events) answer(fd, e);
      std::string out;
      for (const char ch : data) {
        {
          std::lock_guard lock(mutex_);
          if (data_.empty()) commands_.push_back("data");
          data_.push_back(ch);
        }
        if (++data_count == b_.drop_after) return;
        std::lock_guard lock(mutex_);
        if (core_ != nullptr) core_->receive(static_cast<std::uint8_t>(ch), out);
      }
      if (out.empty()) continue;
      std::this_thread::sleep_for(b_.answer_delay);
      std::string sent = b_.telnet ? telnet::escape(as_bytes(out)) : out;
      if (b_.chatter)
        sent = std::string("\xff\xf1\xff\xfb\x01\xff\xfa\x2c\x6b\x30\xff\xf0", 12) + sent +
               std::string("\xff\xf9", 2);
      send_all(fd, sent);
    }
  }

  void answer(int fd, const telnet::Event& e) {
    if (e.verb != telnet::SB) {
      std::lock_guard lock(mutex_);
      replies_.push_back({e.verb, e.option});
    }
    if (e.verb == telnet::WILL && e.option == telnet::OPT_COM_PORT) {
      send_all(fd, telnet::command(b_.refuse_option ? telnet::DONT : telnet::DO, telnet::OPT_COM_PORT));
    } else if (e.verb == telnet::WILL && e.option == telnet::OPT_BINARY) {
      send_all(fd, telnet::command(telnet::DO, telnet::OPT_BINARY));
    } else if (e.verb == telnet::DO && e.option == telnet::OPT_BINARY) {
      send_all(fd, telnet::command(telnet::WILL, telnet::OPT_BINARY));
    } else if (e.verb == telnet::SB && e.option == telnet::OPT_COM_PORT && !e.payload.empty()) {
      std::vector<std::uint8_t> value(e.payload.begin() + 1, e.payload.end());
      {
        std::lock_guard lock(mutex_);
        std::string c = std::to_string(e.payload[0]);
        for (const std::uint8_t v : value) c += " " + std::to_string(v);
        commands_.push_back(c);
      }
      if (b_.never_answer) return;
      if (e.payload[0] == b_.unanswered_once && !left_unanswered_) {
        left_unanswered_ = true;
        return;
      }
      if (e.payload[0] == telnet::CPO_SET_BAUDRATE)
        value = {static_cast<std::uint8_t>(b_.rate_answer >> 24), static_cast<std::uint8_t>(b_.rate_answer >> 16),
                 static_cast<std::uint8_t>(b_.rate_answer >> 8), static_cast<std::uint8_t>(b_.rate_answer)};
      send_all(fd, telnet::com_port(static_cast<std::uint8_t>(e.payload[0] + telnet::CPO_SERVER_OFFSET), value));
    }
  }

  Behaviour b_;
  bool left_unanswered_ = false;
  RadioCore* core_;
  bool ipv6_ = false;
  bool listening_ = false;
  UniqueFd listen_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string wire_, data_;
  std::vector<std::string> commands_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> replies_;
};

DeviceText device(const std::string& text) {
  DeviceText d;
  std::string error;
  EXPECT_TRUE(parse_device_text(text, d, error)) << error;
  return d;
}

NetworkOptions quick_options() {
  NetworkOptions o;
  o.connect_timeout = 2s;
  o.answer_timeout = 2s;  // a loaded machine's server thread may be slow to answer
  o.resend_after = 2s;    // each command once, as the tests of the wire expect
  o.time_scale = kScale;
  return o;
}

Image sample_memory() {
  Image m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return m;
}

class NetworkSerialTest : public ::testing::Test {
 protected:
  SessionSetup setup(const std::string& text, NetworkOptions o = quick_options()) {
    return {.events = &recorder, .device = network_device_at(device(text), std::move(o)), .clock = &clock};
  }

  FastClock clock{kScale};
  std::vector<ShownMessage> messages;
  RecordedMessages recorder{messages};
  RadioCore core{sample_memory(), "09", {}};
};

// A whole write and read-back through the server, raw and with the COM-PORT-OPTION: the
// radio's memory ends as the image, the option is agreed, the line set and confirmed and
// both buffers purged before the first data byte, and the server's own Telnet commands never
// reach the data.
TEST_F(NetworkSerialTest, WritesAndVerifiesARadioThroughTheServer) {
  for (const bool rfc2217 : {false, true}) {
    SCOPED_TRACE(rfc2217 ? "rfc2217" : "raw");
    RadioCore radio(sample_memory(), "09", {});
    FakeServer server({.telnet = rfc2217, .chatter = rfc2217}, &radio);
    RadioSession session(setup(server.text(rfc2217 ? "rfc2217://" : "tcp://")));
    ASSERT_TRUE(session.is_open()) << session.open_failure();
    ASSERT_EQ(session.wake(), LinkError::none);
    ASSERT_EQ(session.identify(), LinkError::none);
    EXPECT_STREQ(session.identification(), "09");
    Image image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(255 - i % 251);
    // A few blocks keep it short; every block takes the same way.
    ASSERT_EQ(radio_write_image(session.port(), image.data(), kPart), LinkError::none);
    port_flush(session.port());
    Image readback{};
    ASSERT_EQ(radio_read_memory(session.port(), readback.data(), kPart, RADIO_CHAR_TIMEOUT), LinkError::none);
    session.end();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kPart, readback.begin()));
    const RadioMemory memory = server.memory();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kPart, memory.begin()));
    // The session's last command may still be on its way to the server's thread.
    const auto ends_with_g9 = [&] { return server.data().ends_with("G9"); };
    for (int i = 0; i < 200 && !ends_with_g9(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ends_with_g9());
    if (!rfc2217) {
      EXPECT_EQ(server.commands(), std::vector<std::string>{"data"});
      continue;
    }
    const std::vector<std::string> want = {"1 0 0 4 176", "2 8", "3 1", "4 1", "5 1", "5 8", "5 11", "12 3", "data"};
    EXPECT_EQ(server.commands(), want);
    const auto replies = server.replies();
    // The server's wish to echo is refused: an echo would come back as the radio's answer.
    EXPECT_NE(std::find(replies.begin(), replies.end(), std::pair<std::uint8_t, std::uint8_t>{telnet::DONT, 1}),
              replies.end());
    EXPECT_NE(std::find(replies.begin(), replies.end(), std::pair<std::uint8_t, std::uint8_t>{telnet::WONT, 24}),
              replies.end());
  }
}

// A server that lets a setting go unanswered (as a busy one may) gets the settings again,
// and the line is set; the purge likewise. Without an answer at all the settings are refused
// once the answer time is spent (ServerThatCannotBeUsedSaysWhyAndWhere).
TEST_F(NetworkSerialTest, SettingLeftUnansweredIsSentAgain) {
  const std::string rate = "1 0 0 4 176";  // SET-BAUDRATE 1200
  const std::string purge = "12 3";        // PURGE-DATA, both buffers
  struct Case {
    int unanswered;                     // the command left unanswered the first time
    std::vector<std::string> commands;  // up to the first data byte
  } cases[] = {
      {telnet::CPO_SET_BAUDRATE, {rate, "2 8", "3 1", "4 1", "5 1", "5 8", "5 11", rate, "2 8", "3 1",
                                  "4 1", "5 1", "5 8", "5 11", purge, "data"}},
      {telnet::CPO_PURGE_DATA, {rate, "2 8", "3 1", "4 1", "5 1", "5 8", "5 11", purge, purge, "data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unanswered);
    RadioCore radio(sample_memory(), "09", {});
    FakeServer server({.telnet = true, .unanswered_once = c.unanswered}, &radio);
    NetworkOptions o = quick_options();
    o.resend_after = 200ms;
    RadioSession session(setup(server.text("rfc2217://"), o));
    ASSERT_TRUE(session.is_open()) << session.open_failure();
    ASSERT_EQ(session.wake(), LinkError::none);
    session.end();
    EXPECT_EQ(server.commands(), c.commands);
  }
}

// A server named by a name (each of its addresses tried in turn: localhost may give ::1
// first, where nothing listens) or by an IPv6 address in brackets.
TEST_F(NetworkSerialTest, ReachesTheServerByNameAndByIPv6Address) {
  RadioCore other(sample_memory(), "09", {});  // each server's thread has its own radio
  FakeServer v4({}, &core);
  FakeServer v6({.telnet = true}, &other, true);
  std::vector<std::string> texts = {"tcp://localhost:" + std::to_string(v4.port())};
  if (v6.listening()) texts.push_back(v6.text("rfc2217://"));
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    RadioSession session(setup(text));
    ASSERT_TRUE(session.is_open()) << link_failure_text(session.open_failure());
    EXPECT_EQ(session.wake(), LinkError::none);
  }
}

// A data byte FFh crosses the Telnet stream doubled and reaches the radio as one byte; the
// radio's FFh comes back as one: a wake and ready byte of FFh still wake the radio.
TEST_F(NetworkSerialTest, ByteFFCrossesTelnetAsOneByteBothWays) {
  const WireBytes ff{0xFF, 0xFF};
  core.set_wire_bytes(ff);
  FakeServer server({.telnet = true}, &core);
  SessionSetup with_ff = setup(server.text("rfc2217://"));
  with_ff.wire = ff;
  RadioSession session(with_ff);
  ASSERT_TRUE(session.is_open());
  ASSERT_EQ(session.wake(), LinkError::none);
  EXPECT_EQ(server.data(), "\xff");
  EXPECT_NE(server.wire().find("\xff\xff"), std::string::npos);
  EXPECT_TRUE(server.awake());
}

// Each send returns when its characters would have left the server's transmitter at
// 1200 bit/s (on the test's clock), so the pause after a block starts at the radio.
TEST_F(NetworkSerialTest, SendLastsTheCharactersLineTime) {
  FakeServer server({}, nullptr);
  SerialPort port(network_device_at(device(server.text("tcp://")), quick_options()), &recorder, {}, &clock);
  ASSERT_EQ(port.open(), LinkError::none);
  const std::string block(72, 'A');
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(port_send_string(port, block.c_str()), LinkError::none);
  ASSERT_EQ(port_send_string(port, block.c_str()), LinkError::none);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, 2 * line_time(72, 1200, 10, kScale));
  EXPECT_LT(took, 2 * line_time(72, 1200, 10, kScale) + 400ms);
}

// What stops a network port from opening, each reported with its cause and the server's
// host and port in the message, as a device that cannot be opened is.
TEST_F(NetworkSerialTest, ServerThatCannotBeUsedSaysWhyAndWhere) {
  // A port where nothing listens.
  int closed_port = 0;
  {
    FakeServer gone({}, nullptr);
    closed_port = gone.port();
  }
  FakeServer refuses({.telnet = true, .refuse_option = true}, nullptr);
  FakeServer silent({.telnet = true, .never_answer = true}, nullptr);
  FakeServer wrong_rate({.telnet = true, .rate_answer = 9600}, nullptr);
  FakeServer busy_raw({.busy = true}, nullptr);
  FakeServer busy_telnet({.telnet = true, .busy = true}, nullptr);
  // Waits that are meant to run out are kept short; one meant to see the server's refusal
  // is long enough for a loaded machine, since the refusal ends it.
  NetworkOptions never_answered = quick_options();
  never_answered.answer_timeout = 300ms;
  NetworkOptions watched = quick_options();
  watched.refusal_window = 2s;
  NetworkOptions unknown_host = quick_options();
  unknown_host.resolve = [](const std::string&, int, std::vector<NetworkAddress>&) { return EAI_NONAME; };
  struct Case {
    std::string text;
    NetworkOptions options;
    LinkError why;
    std::string says;
  } cases[] = {
      {"tcp://radio-bench.invalid:4001", unknown_host, LinkError::host_not_found,
       "tcp://radio-bench.invalid:4001: Server name not found."},
      {"tcp://127.0.0.1:" + std::to_string(closed_port), quick_options(), LinkError::connection_refused,
       "tcp://127.0.0.1:" + std::to_string(closed_port) + ": Connection refused by the server."},
      {refuses.text("rfc2217://"), quick_options(), LinkError::option_refused,
       refuses.text("rfc2217://") + ": The server refused the serial port settings."},
      {silent.text("rfc2217://"), never_answered, LinkError::option_refused, ""},
      {wrong_rate.text("rfc2217://"), quick_options(), LinkError::bad_line, ""},
      {busy_raw.text("tcp://"), watched, LinkError::busy,
       busy_raw.text("tcp://") + " is in use: the server already has a client."},
      {busy_telnet.text("rfc2217://"), watched, LinkError::busy, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    SerialPort port(network_device_at(device(c.text), c.options), &recorder, {}, &clock);
    EXPECT_EQ(port.open(), c.why);
    EXPECT_FALSE(port.is_open());
    const std::string text = port_open_failure_text(port.device_name(), c.why, port.holder_pid());
    EXPECT_EQ(text.rfind(c.text.substr(0, c.text.find('?')), 0), 0u) << text;
    if (!c.says.empty()) {
      EXPECT_EQ(text.substr(0, c.says.size()), c.says);
    }
  }
}

// A connection that gets no answer in time: the listener's queue is full, so the handshake
// is never answered.
TEST_F(NetworkSerialTest, ConnectionThatNeverCompletesTimesOut) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &len);
  ASSERT_EQ(::listen(listener.get(), 0), 0);
  std::vector<UniqueFd> queued;
  for (int i = 0; i < 3; ++i) {
    UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    (void)::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    queued.push_back(std::move(s));
  }
  std::this_thread::sleep_for(50ms);
  NetworkOptions o = quick_options();
  o.connect_timeout = 300ms;
  SerialPort port(network_device_at(device("tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port))), o),
                  &recorder, {}, &clock);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(port.open(), LinkError::no_connection);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
}

// The server closes the connection in the middle of the write: the write stops at once
// with the device gone, as when the cable is pulled, and says how far it came.
TEST_F(NetworkSerialTest, ServerThatClosesMidWriteStopsTheWrite) {
  for (const bool rfc2217 : {false, true}) {
    SCOPED_TRACE(rfc2217 ? "rfc2217" : "raw");
    RadioCore radio(sample_memory(), "09", {});
    FakeServer server({.telnet = rfc2217, .drop_after = 1 + 2 + 72 * 5 + 10}, &radio);
    RadioSession session(setup(server.text(rfc2217 ? "rfc2217://" : "tcp://")));
    ASSERT_TRUE(session.is_open());
    ASSERT_EQ(session.wake(), LinkError::none);
    ASSERT_EQ(session.identify(), LinkError::none);
    int blocks = 0;
    const TransferControl control{.progress = [&](int done, int) { blocks = done; }};
    const Image image{};
    EXPECT_EQ(radio_write_image(session.port(), image.data(), RADIO_MEMORY_SIZE, &control), LinkError::device_lost);
    EXPECT_GE(blocks, 5);
    EXPECT_LT(blocks, 10);
  }
}

// A server that answers late: beyond the answer's time-out the radio seems silent; the
// allowance of ?timeout= takes the network's delay.
TEST_F(NetworkSerialTest, AllowanceTakesASlowNetwork) {
  const auto delay = 4 * std::chrono::milliseconds(10 * RADIO_CHAR_TIMEOUT / kScale);
  for (const bool allowance : {false, true}) {
    SCOPED_TRACE(allowance ? "?timeout=20" : "measured");
    RadioCore radio(sample_memory(), "09", {});
    FakeServer server({.answer_delay = delay}, &radio);
    RadioSession session(setup(server.text("tcp://") + (allowance ? "?timeout=20" : "")));
    ASSERT_TRUE(session.is_open());
    if (allowance) {
      EXPECT_EQ(session.port().device()->answer_allowance(), 2000);
    }
    if (allowance) {
      EXPECT_EQ(session.wake(), LinkError::none);
    } else {
      // One wake call is enough to show the answer missed.
      EXPECT_EQ(radio_set_line(session.port()), LinkError::none);
      ASSERT_EQ(port_send_byte(session.port(), WireBytes{}.wake), LinkError::none);
      EXPECT_EQ(port_receive_byte(session.port(), RADIO_CHAR_TIMEOUT).failure, LinkError::timed_out);
    }
  }
}

// ---- The real server ---------------------------------------------------------------

// The radio's core on a pseudo-terminal, as radiosim puts it there.
class PtyRadio {
 public:
  explicit PtyRadio(RadioCore& core) : core_(core) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ::grantpt(master_.get());
    ::unlockpt(master_.get());
    path_ = ::ptsname(master_.get());
    // Held open so that the terminal stays whole between the server's sessions.
    slave_.reset(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios tio{};
    ::tcgetattr(slave_.get(), &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_.get(), TCSANOW, &tio);
    thread_ = std::thread([this] { serve(); });
  }
  ~PtyRadio() {
    stop_ = true;
    thread_.join();
  }
  const std::string& path() const { return path_; }
  RadioMemory memory() const {
    std::lock_guard lock(mutex_);
    return core_.memory();
  }

 private:
  void serve() {
    std::uint8_t buf[256];
    while (!stop_) {
      pollfd p{master_.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(master_.get(), buf, sizeof buf);
      if (n <= 0) continue;
      std::string out;
      {
        std::lock_guard lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) core_.receive(buf[i], out);
      }
      if (!out.empty()) (void)!::write(master_.get(), out.data(), out.size());
    }
  }
  RadioCore& core_;
  mutable std::mutex mutex_;
  UniqueFd master_, slave_;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int free_port() {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

constexpr const char* kSer2net = "/usr/sbin/ser2net";

// ser2net on 127.0.0.1 with a configuration of the test's own: a raw and an RFC 2217 port
// on the same terminal.
class Ser2net {
 public:
  Ser2net(const TempDir& dir, const std::string& device) : raw_(free_port()), telnet_(free_port()) {
    const std::string config = dir.file("ser2net.yaml");
    std::ofstream(config) << "connection: &raw\n"
                          << "  accepter: tcp,127.0.0.1," << raw_ << "\n"
                          << "  connector: serialdev," << device << ",1200n81,local\n"
                          << "connection: &rfc2217\n"
                          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << telnet_ << "\n"
                          << "  connector: serialdev," << device << ",9600n81,local\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      // Gone with the test, whatever ends it, and off its output.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(kSer2net, kSer2net, "-n", "-d", "-c", config.c_str(), "-P", dir.file("pid").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Ser2net() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string raw() const { return "tcp://127.0.0.1:" + std::to_string(raw_); }
  std::string rfc2217() const { return "rfc2217://127.0.0.1:" + std::to_string(telnet_); }

 private:
  int raw_, telnet_;
  pid_t pid_ = -1;
};

// The real ser2net, raw and RFC 2217, in front of the radio: a write verified through each;
// a second client of a port in use is told it is busy.
TEST_F(NetworkSerialTest, WorksThroughSer2net) {
  if (::access(kSer2net, X_OK) != 0) GTEST_SKIP() << "ser2net is not installed (apt-get install ser2net)";
  TempDir dir;
  RadioCore radio(sample_memory(), "09", {});
  PtyRadio pty(radio);
  Ser2net server(dir, pty.path());
  for (const std::string& text : {server.raw(), server.rfc2217()}) {
    SCOPED_TRACE(text);
    // The server may still be starting: its ports refuse until it listens.
    std::unique_ptr<RadioSession> session;
    for (int i = 0; i < 100; ++i) {
      session = std::make_unique<RadioSession>(setup(text));
      const LinkError e = session->open_failure().error;
      if (e != LinkError::connection_refused && e != LinkError::busy) break;
      session.reset();
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(session && session->is_open()) << (session ? link_failure_text(session->open_failure()) : "");
    ASSERT_EQ(session->wake(), LinkError::none);
    ASSERT_EQ(session->identify(), LinkError::none);
    EXPECT_STREQ(session->identification(), "09");
    {
      NetworkOptions o = quick_options();
      o.refusal_window = 2s;  // ends early: the server refuses at once
      SerialPort second(network_device_at(device(text), o), &recorder, {}, &clock);
      EXPECT_EQ(second.open(), LinkError::busy);
    }
    Image image = sample_memory();
    image[100] = static_cast<std::uint8_t>(text.size());
    image[kPart - 1] = 0xFF;
    ASSERT_EQ(radio_write_image(session->port(), image.data(), kPart), LinkError::none);
    port_flush(session->port());
    Image readback{};
    ASSERT_EQ(radio_read_memory(session->port(), readback.data(), kPart, RADIO_CHAR_TIMEOUT), LinkError::none);
    session.reset();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kPart, readback.begin()));
    const RadioMemory memory = pty.memory();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kPart, memory.begin()));
  }
}

}  // namespace
