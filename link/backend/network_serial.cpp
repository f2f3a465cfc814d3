#include "link/backend/network_serial.h"
#include "link/backend/reader_thread.h"
#include "link/backend/socket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "link/backend/telnet.h"
#include "link/clock.h"
#include "link/line_time.h"
#include "common/radio_wire.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Longest the server's socket may refuse more bytes beyond the characters' own line time.
constexpr auto kServerSendSlack = std::chrono::seconds(2);

int system_resolve(const std::string& host, int port, std::vector<NetworkAddress>& out) {
  if (!sockets_ready()) return EAI_FAIL;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return rc;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    NetworkAddress n;
    std::memcpy(&n.address, a->ai_addr, a->ai_addrlen);
    n.length = static_cast<socklen_t>(a->ai_addrlen);
    out.push_back(n);
  }
  ::freeaddrinfo(found);
  return out.empty() ? EAI_NONAME : 0;
}

int remaining_ms(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Says whether a server's words on turning a client away mean that its port is taken.
bool says_in_use(const std::string& text) {
  std::string lower;
  for (const char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower.find("in use") != std::string::npos || lower.find("busy") != std::string::npos;
}

class NetworkSerial : public SerialDevice {
 public:
  NetworkSerial(DeviceText where, NetworkOptions options)
      : where_(std::move(where)), options_(std::move(options)) {
    if (options_.time_scale == 0) options_.time_scale = link_time_scale();
    if (!options_.resolve) options_.resolve = system_resolve;
    pacer_.set_time_scale(options_.time_scale);
  }
  ~NetworkSerial() override { stop(); }

  LinkError start(ReceiveSink& sink) override {
    lost_ = false;
    const LinkError connected = connect_to_server();
    if (connected != LinkError::none) return connected;
    const LinkError ready =
        where_.kind == DeviceKind::rfc2217 ? negotiate() : watch_for_refusal();
    if (ready != LinkError::none) {
      fd_.reset();
      return ready;
    }
    if (!reader_.prepare()) {
      fd_.reset();
      return LinkError::open_failed;
    }
    sink_ = &sink;
    if (!early_data_.empty()) {
      sink.received({reinterpret_cast<const std::uint8_t*>(early_data_.data()), early_data_.size()});
      early_data_.clear();
    }
    reader_.start([this] { read_loop(); });
    return LinkError::none;
  }

  void stop() override {
    reader_.stop();
    if (fd_) socket_shutdown(fd_.get());
    fd_.reset();
    sink_ = nullptr;
  }

  bool set_line(int bit_rate, int data_bits, int stop_bits, char parity) override {
    if (!fd_ || bit_rate <= 0) return false;
    if (where_.kind == DeviceKind::tcp) {
      // The server's own configuration sets its port; this side can only count on the
      // line it was told of.
      if (bit_rate != RADIO_BIT_RATE || data_bits != 8 || stop_bits != 1 || parity != 'N')
        return false;
    } else if (bit_rate != line_rate_ || data_bits != line_data_ || stop_bits != line_stop_ ||
               parity != line_parity_) {
      std::lock_guard lock(write_mutex_);
      if (write_all(line_commands(bit_rate, data_bits, stop_bits, parity),
                    SteadyClock::now() + kServerSendSlack) != LinkError::none)
        return false;
    }
    line_rate_ = bit_rate;
    line_data_ = data_bits;
    line_stop_ = stop_bits;
    line_parity_ = parity;
    pacer_.set_line(bit_rate, line_bits_per_char(data_bits, stop_bits, parity));
    return true;
  }

  LinkError send(std::span<const std::uint8_t> bytes) override {
    if (!fd_ || lost_) return LinkError::device_lost;
    const auto start = SteadyClock::now();
    const auto on_line = line_time(bytes.size(), line_rate_,
                                   line_bits_per_char(line_data_, line_stop_, line_parity_),
                                   options_.time_scale);
    {
      std::lock_guard lock(write_mutex_);
      const std::string out = where_.kind == DeviceKind::rfc2217
                                  ? telnet::escape(bytes, we_send_binary_)
                                  : std::string(bytes.begin(), bytes.end());
      const LinkError written = write_all(out, start + on_line + kServerSendSlack);
      if (written != LinkError::none) return written;
    }
    // The server has the characters half a round trip later and sends them at the line's
    // rate after what it still holds: this send is over when the last has left it.
    std::this_thread::sleep_until(pacer_.sent(bytes.size(), start + one_way_));
    return lost_ ? LinkError::device_lost : LinkError::none;
  }

  int answer_allowance() const override { return allowance_; }
  // The crash handler's last "G9" goes straight onto the connection (no FFh in it, so the
  // same bytes serve raw and Telnet).
  int descriptor() const override { return socket_descriptor(fd_.get()); }

 private:
  LinkError connect_to_server() {
    std::vector<NetworkAddress> addresses;
    if (options_.resolve(where_.host, where_.port, addresses) != 0 || addresses.empty())
      return LinkError::host_not_found;
    const auto extra = std::chrono::milliseconds(10 * where_.allowance.value_or(0));
    const auto deadline = SteadyClock::now() + options_.connect_timeout + extra;
    LinkError why = LinkError::no_connection;
    for (const NetworkAddress& a : addresses) {
      const auto began = SteadyClock::now();
      SocketHandle fd = open_stream_socket(a.address.ss_family);
      if (!fd) continue;
      int error = socket_connect(fd.get(), &a.address, static_cast<int>(a.length));
      int rc = error == 0 ? 0 : -1;
      if (error == EINPROGRESS) {
        rc = socket_wait_connected(fd.get(), remaining_ms(deadline));
        if (rc <= 0) {
          why = LinkError::no_connection;
          break;  // the time is spent
        }
        error = socket_pending_error(fd.get());
        rc = error == 0 ? 0 : -1;
      }
      if (rc != 0) {
        if (error == ECONNREFUSED) why = LinkError::connection_refused;
        continue;
      }
      const int one = 1;
      (void)::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                         sizeof one);
      (void)::setsockopt(fd.get(), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one),
                         sizeof one);
      // The handshake took one round trip: the measure of what the network adds.
      const auto round_trip = SteadyClock::now() - began;
      one_way_ = std::chrono::duration_cast<std::chrono::microseconds>(round_trip / 2);
      if (where_.allowance) {
        allowance_ = *where_.allowance;
      } else {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(round_trip).count();
        allowance_ = static_cast<int>((us * options_.time_scale + 9'999) / 10'000);
      }
      fd_ = std::move(fd);
      return LinkError::none;
    }
    return why;
  }

  // Writes everything, waiting for room in the socket until the deadline.
  LinkError write_all(const std::string& out, SteadyClock::time_point deadline) {
    std::size_t done = 0;
    while (done < out.size()) {
      const long n = socket_send(fd_.get(), out.data() + done, out.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      const int error = n < 0 ? socket_errno() : 0;
      if (n < 0 && error == EINTR) continue;
      if (n < 0 && error != EAGAIN && error != EWOULDBLOCK) {
        lost_ = true;
        return LinkError::device_lost;
      }
      pollfd p{fd_.get(), POLLOUT, 0};
      const int left = remaining_ms(deadline);
      if (left == 0) return LinkError::transmit_timeout;
      const int r = socket_poll(&p, 1, left);
      if (r < 0 && socket_errno() != EINTR) return LinkError::device_lost;
      if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        lost_ = true;
        return LinkError::device_lost;
      }
    }
    return LinkError::none;
  }

  // Reads what the server sent within `ms`; 0 bytes and `closed` when it closed.
  std::size_t read_some(std::uint8_t* buf, std::size_t size, int ms, bool& closed) {
    closed = false;
    pollfd p{fd_.get(), POLLIN, 0};
    int r;
    do {
      r = socket_poll(&p, 1, ms);
    } while (r < 0 && socket_errno() == EINTR);
    if (r <= 0) return 0;
    const long n = socket_recv(fd_.get(), buf, size);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (socket_errno() == EINTR || socket_errno() == EAGAIN)) return 0;
    closed = true;
    return 0;
  }

  // A raw port: a server that turns the connection away says so and closes at once.
  LinkError watch_for_refusal() {
    const auto until = SteadyClock::now() + options_.refusal_window + 4 * one_way_;
    std::uint8_t buf[256];
    for (;;) {
      const int left = remaining_ms(until);
      if (left == 0) return LinkError::none;
      bool closed = false;
      const std::size_t n = read_some(buf, sizeof buf, left, closed);
      if (closed) return says_in_use(early_data_) ? LinkError::busy : LinkError::connection_refused;
      early_data_.append(reinterpret_cast<const char*>(buf), n);
    }
  }

  // The line commands, in the order the option recommends: rate, data bits, parity, stop
  // bits, then no flow control and the modem-control outputs on.
  std::string line_commands(int bit_rate, int data_bits, int stop_bits, char parity) const {
    const auto rate = static_cast<std::uint32_t>(bit_rate);
    const std::uint8_t rate_bytes[4] = {static_cast<std::uint8_t>(rate >> 24),
                                        static_cast<std::uint8_t>(rate >> 16),
                                        static_cast<std::uint8_t>(rate >> 8),
                                        static_cast<std::uint8_t>(rate)};
    const std::uint8_t size[1] = {static_cast<std::uint8_t>(data_bits)};
    const std::uint8_t par[1] = {parity == 'O'   ? telnet::CPO_PARITY_ODD
                                 : parity == 'E' ? telnet::CPO_PARITY_EVEN
                                                 : telnet::CPO_PARITY_NONE};
    const std::uint8_t stop[1] = {stop_bits == 2 ? telnet::CPO_STOPSIZE_2 : telnet::CPO_STOPSIZE_1};
    const std::uint8_t no_flow[1] = {telnet::CPO_CONTROL_NO_FLOW};
    const std::uint8_t dtr[1] = {telnet::CPO_CONTROL_DTR_ON};
    const std::uint8_t rts[1] = {telnet::CPO_CONTROL_RTS_ON};
    return telnet::com_port(telnet::CPO_SET_BAUDRATE, rate_bytes) +
           telnet::com_port(telnet::CPO_SET_DATASIZE, size) +
           telnet::com_port(telnet::CPO_SET_PARITY, par) +
           telnet::com_port(telnet::CPO_SET_STOPSIZE, stop) +
           telnet::com_port(telnet::CPO_SET_CONTROL, no_flow) +
           telnet::com_port(telnet::CPO_SET_CONTROL, dtr) +
           telnet::com_port(telnet::CPO_SET_CONTROL, rts);
  }

  // Answers the server's option requests: binary transfer and no go-ahead both ways, the
  // COM-PORT-OPTION from this side; everything else refused (an echo would send the
  // program's own commands back as the radio's answer). Each answer only once per change.
  // Called with the write mutex held.
  void answer_option(const telnet::Event& e, std::string& reply) {
    const std::uint8_t o = e.option;
    const bool ours = o == telnet::OPT_BINARY || o == telnet::OPT_SGA || o == telnet::OPT_COM_PORT;
    const bool theirs = o == telnet::OPT_BINARY || o == telnet::OPT_SGA;
    auto tell = [&](std::map<std::uint8_t, std::uint8_t>& told, std::uint8_t verb) {
      const auto it = told.find(o);
      if (it != told.end() && it->second == verb) return;
      told[o] = verb;
      reply += telnet::command(verb, o);
    };
    switch (e.verb) {
      case telnet::DO:
        tell(we_told_, ours ? telnet::WILL : telnet::WONT);
        if (o == telnet::OPT_COM_PORT) com_port_ = Answer::yes;
        if (o == telnet::OPT_BINARY) we_send_binary_ = true;
        break;
      case telnet::DONT:
        tell(we_told_, telnet::WONT);
        if (o == telnet::OPT_COM_PORT) com_port_ = Answer::no;
        if (o == telnet::OPT_BINARY) we_send_binary_ = false;
        break;
      case telnet::WILL:
        tell(they_told_, theirs ? telnet::DO : telnet::DONT);
        if (o == telnet::OPT_BINARY) they_send_binary_ = true;
        break;
      case telnet::WONT:
        tell(they_told_, telnet::DONT);
        if (o == telnet::OPT_BINARY) they_send_binary_ = false;
        break;
      default:
        break;
    }
  }

  // Reads the server's stream: data to `data` (or the reader's sink), option requests
  // answered, COM-PORT-OPTION answers kept in answers_.
  void take(std::span<const std::uint8_t> in, std::string& data) {
    std::vector<telnet::Event> events;
    parser_.feed(in, data, events, they_send_binary_);
    std::string reply;
    for (const telnet::Event& e : events) {
      if (e.verb == telnet::SB) {
        if (e.option == telnet::OPT_COM_PORT && !e.payload.empty() &&
            e.payload[0] > telnet::CPO_SERVER_OFFSET) {
          const int code = e.payload[0] - telnet::CPO_SERVER_OFFSET;
          const std::vector<std::uint8_t> value(e.payload.begin() + 1, e.payload.end());
          if (code == telnet::CPO_SET_CONTROL && value.size() == 1)
            control_answers_.insert(value[0]);
          else
            answers_[code] = value;
        }
        continue;
      }
      std::lock_guard lock(write_mutex_);
      answer_option(e, reply);
    }
    if (!reply.empty()) {
      std::lock_guard lock(write_mutex_);
      (void)write_all(reply, SteadyClock::now() + kServerSendSlack);
    }
  }

  // Reads until `done` says enough or the time is up; what came as data is kept in
  // early_data_. A closed connection gives busy when the server said its port is taken.
  template <typename Done>
  LinkError read_until(Done done, LinkError on_timeout) {
    return read_until(done, answer_deadline(), on_timeout);
  }
  template <typename Done>
  LinkError read_until(Done done, SteadyClock::time_point deadline, LinkError on_timeout) {
    std::uint8_t buf[512];
    while (!done()) {
      const int left = remaining_ms(deadline);
      if (left == 0) return on_timeout;
      bool closed = false;
      const std::size_t n = read_some(buf, sizeof buf, left, closed);
      if (closed) return says_in_use(early_data_) ? LinkError::busy : LinkError::option_refused;
      take({buf, n}, early_data_);
    }
    return LinkError::none;
  }

  // The end of the wait for one of the server's answers.
  SteadyClock::time_point answer_deadline() const {
    return SteadyClock::now() + options_.answer_timeout + std::chrono::milliseconds(10 * allowance_);
  }

  // Sends the COM-PORT-OPTION `commands` and reads until `done`. Settings are idempotent:
  // while they go unanswered they are sent again every resend_after (and the round trip),
  // so that one a busy server let go unanswered is answered the next time, until the
  // answer time is spent.
  template <typename Done>
  LinkError send_until_answered(const std::string& commands, Done done) {
    const auto deadline = answer_deadline();
    for (;;) {
      {
        std::lock_guard lock(write_mutex_);
        if (write_all(commands, SteadyClock::now() + kServerSendSlack) != LinkError::none)
          return LinkError::device_lost;
      }
      const auto again = SteadyClock::now() + options_.resend_after + 2 * one_way_ +
                         std::chrono::milliseconds(10 * allowance_);
      const LinkError r = read_until(done, std::min(again, deadline), LinkError::timed_out);
      if (r != LinkError::timed_out) return r;
      if (SteadyClock::now() >= deadline) return LinkError::option_refused;
    }
  }

  // Telnet with the COM-PORT-OPTION: the option agreed, 1200 bit/s 8N1 without flow
  // control set and confirmed, then both of the server's buffers purged. A server whose
  // port already has a client may agree to the option first and say so after.
  LinkError negotiate() {
    const LinkError r = negotiate_steps();
    if (r == LinkError::none) return r;
    // The server's words may still be on their way, behind a write it no longer took.
    take_what_came(50);
    return says_in_use(early_data_) ? LinkError::busy : r;
  }

  // Takes in what the server has sent, waiting up to `ms` for each piece, until nothing
  // more comes or it has closed.
  void take_what_came(int ms) {
    std::uint8_t buf[512];
    for (;;) {
      bool closed = false;
      const std::size_t n = read_some(buf, sizeof buf, ms, closed);
      if (closed || n == 0) return;
      take({buf, n}, early_data_);
    }
  }

  // The words of a server that agreed to the option but has another client: busy when it
  // said so and closed, option_refused when it closed without a word, none when it stayed.
  LinkError watch_after_agreeing() {
    const auto until = SteadyClock::now() + options_.refusal_window + 4 * one_way_;
    std::uint8_t buf[512];
    for (;;) {
      if (says_in_use(early_data_)) return LinkError::busy;
      const int left = remaining_ms(until);
      if (left == 0) return LinkError::none;
      bool closed = false;
      const std::size_t n = read_some(buf, sizeof buf, left, closed);
      if (closed) return says_in_use(early_data_) ? LinkError::busy : LinkError::option_refused;
      take({buf, n}, early_data_);
    }
  }

  LinkError negotiate_steps() {
    {
      std::lock_guard lock(write_mutex_);
      std::string hello;
      const telnet::Event wishes[] = {{telnet::DO, telnet::OPT_COM_PORT, {}},
                                      {telnet::DO, telnet::OPT_BINARY, {}},
                                      {telnet::WILL, telnet::OPT_BINARY, {}},
                                      {telnet::DO, telnet::OPT_SGA, {}},
                                      {telnet::WILL, telnet::OPT_SGA, {}}};
      // Told as if answering the server's wish, so that its own answer is not answered.
      for (const telnet::Event& e : wishes) answer_option(e, hello);
      com_port_ = Answer::unknown;
      we_send_binary_ = false;
      they_send_binary_ = false;
      if (write_all(hello, SteadyClock::now() + kServerSendSlack) != LinkError::none)
        return LinkError::option_refused;
    }
    LinkError r = read_until([&] { return com_port_ != Answer::unknown; }, LinkError::option_refused);
    if (r != LinkError::none) return r;
    if (com_port_ != Answer::yes) return LinkError::option_refused;
    // A server that turns the client away may agree to the option and then say why, in a
    // write of its own: it is watched for as long as a raw port is, since once the line
    // commands go out a closed connection may throw its words away unread.
    if (const LinkError turned_away = watch_after_agreeing(); turned_away != LinkError::none)
      return turned_away;

    answers_.clear();
    control_answers_.clear();
    const int line_codes[] = {telnet::CPO_SET_BAUDRATE, telnet::CPO_SET_DATASIZE,
                              telnet::CPO_SET_PARITY, telnet::CPO_SET_STOPSIZE};
    r = send_until_answered(line_commands(RADIO_BIT_RATE, 8, 1, 'N'), [&] {
      for (const int c : line_codes)
        if (answers_.count(c) == 0) return false;
      return control_answers_.count(telnet::CPO_CONTROL_NO_FLOW) != 0;
    });
    if (r != LinkError::none) return r;
    const std::vector<std::uint8_t> rate = {0, 0, RADIO_BIT_RATE >> 8, RADIO_BIT_RATE & 0xFF};
    if (answers_[telnet::CPO_SET_BAUDRATE] != rate ||
        answers_[telnet::CPO_SET_DATASIZE] != std::vector<std::uint8_t>{8} ||
        answers_[telnet::CPO_SET_PARITY] != std::vector<std::uint8_t>{telnet::CPO_PARITY_NONE} ||
        answers_[telnet::CPO_SET_STOPSIZE] != std::vector<std::uint8_t>{telnet::CPO_STOPSIZE_1})
      return LinkError::bad_line;

    const std::uint8_t both[1] = {telnet::CPO_PURGE_BOTH};
    r = send_until_answered(telnet::com_port(telnet::CPO_PURGE_DATA, both),
                            [&] { return answers_.count(telnet::CPO_PURGE_DATA) != 0; });
    // What came before the purge was answered is stale.
    early_data_.clear();
    return r;
  }

  void read_loop() {
    std::uint8_t buf[512];
    std::string data;
    for (;;) {
      pollfd p{fd_.get(), POLLIN, 0};
      const int r = reader_.wait(p);
      if (r < 0) {
        lost();
        return;
      }
      if (r == 0) return;  // asked to stop
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const long n = socket_recv(fd_.get(), buf, sizeof buf);
      if (n < 0 && (socket_errno() == EINTR || socket_errno() == EAGAIN)) continue;
      if (n <= 0) {  // the server closed the connection or it was reset
        lost();
        return;
      }
      if (where_.kind == DeviceKind::tcp) {
        sink_->received({buf, static_cast<std::size_t>(n)});
        continue;
      }
      data.clear();
      take({buf, static_cast<std::size_t>(n)}, data);
      if (!data.empty())
        sink_->received({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    }
  }

  void lost() {
    lost_ = true;
    sink_->device_lost();
  }

  enum class Answer { unknown, yes, no };

  DeviceText where_;
  NetworkOptions options_;
  SocketHandle fd_;
  ReceiveSink* sink_ = nullptr;
  ReaderThread reader_;
  std::atomic<bool> lost_{false};
  std::mutex write_mutex_;
  LinePacer pacer_;
  std::chrono::microseconds one_way_{0};
  int allowance_ = 0;
  int line_rate_ = RADIO_BIT_RATE;
  int line_data_ = 8;
  int line_stop_ = 1;
  char line_parity_ = 'N';
  // Telnet state; after start() only the reader thread changes it, except what the write
  // mutex guards.
  telnet::Parser parser_;
  std::map<std::uint8_t, std::uint8_t> we_told_;
  std::map<std::uint8_t, std::uint8_t> they_told_;
  Answer com_port_ = Answer::unknown;
  std::atomic<bool> we_send_binary_{false};
  bool they_send_binary_ = false;
  std::map<int, std::vector<std::uint8_t>> answers_;
  std::set<std::uint8_t> control_answers_;
  std::string early_data_;
};

}  // namespace

std::unique_ptr<SerialDevice> make_network_serial(const DeviceText& where, NetworkOptions options) {
  return std::make_unique<NetworkSerial>(where, std::move(options));
}

DeviceSource network_device_at(const DeviceText& where, NetworkOptions options) {
  return {.name = device_text_name(where),
          .pace = false,
          .make = [where, options] { return make_network_serial(where, options); }};
}
