// The Telnet stream under a serial port reached with the COM-PORT-OPTION: the byte IAC
// (FFh) starts a command, so a data byte FFh travels doubled; option requests (WILL, WONT,
// DO, DONT) and subnegotiations (SB ... SE) are taken out of the data. Plain functions over
// bytes, no I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telnet {

inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t SE = 240;

inline constexpr std::uint8_t OPT_BINARY = 0;
inline constexpr std::uint8_t OPT_SGA = 3;  // suppress go-ahead
inline constexpr std::uint8_t OPT_COM_PORT = 44;

// COM-PORT-OPTION commands from the client; the server answers each with its code + 100.
inline constexpr std::uint8_t CPO_SET_BAUDRATE = 1;
inline constexpr std::uint8_t CPO_SET_DATASIZE = 2;
inline constexpr std::uint8_t CPO_SET_PARITY = 3;
inline constexpr std::uint8_t CPO_SET_STOPSIZE = 4;
inline constexpr std::uint8_t CPO_SET_CONTROL = 5;
inline constexpr std::uint8_t CPO_PURGE_DATA = 12;
inline constexpr std::uint8_t CPO_SERVER_OFFSET = 100;

inline constexpr std::uint8_t CPO_PARITY_NONE = 1;
inline constexpr std::uint8_t CPO_PARITY_ODD = 2;
inline constexpr std::uint8_t CPO_PARITY_EVEN = 3;
inline constexpr std::uint8_t CPO_STOPSIZE_1 = 1;
inline constexpr std::uint8_t CPO_STOPSIZE_2 = 2;
inline constexpr std::uint8_t CPO_CONTROL_NO_FLOW = 1;
inline constexpr std::uint8_t CPO_CONTROL_DTR_ON = 8;
inline constexpr std::uint8_t CPO_CONTROL_RTS_ON = 11;
inline constexpr std::uint8_t CPO_PURGE_BOTH = 3;  // the server's receive and transmit buffers

// What the far end said besides data.
struct Event {
  std::uint8_t verb = 0;               // WILL, WONT, DO, DONT or SB
  std::uint8_t option = 0;             // the option it concerns
  std::vector<std::uint8_t> payload;   // SB: the bytes after the option, unescaped
};

// Takes a received Telnet stream apart, across reads that split a command anywhere.
class Parser {
 public:
  // Appends the data bytes of `in` to `data` and what else came to `events`. When the far
  // end does not send binary (`binary` false), the NUL it adds after a carriage return is
  // dropped.
  void feed(std::span<const std::uint8_t> in, std::string& data, std::vector<Event>& events,
            bool binary = true) {
    for (const std::uint8_t b : in) {
      switch (state_) {
        case State::data:
          if (b == IAC) {
            state_ = State::iac;
          } else if (b == 0 && after_cr_ && !binary) {
            // CR NUL stands for a bare carriage return.
          } else {
            data.push_back(static_cast<char>(b));
          }
          after_cr_ = b == '\r';
          break;
        case State::iac:
          after_cr_ = false;
          if (b == IAC) {
            data.push_back(static_cast<char>(IAC));
            state_ = State::data;
          } else if (b == WILL || b == WONT || b == DO || b == DONT) {
            verb_ = b;
            state_ = State::option;
          } else if (b == SB) {
            state_ = State::sb_option;
          } else {
            state_ = State::data;  // NOP, GA, a break or any other command: nothing to keep
          }
          break;
        case State::option:
          events.push_back({verb_, b, {}});
          state_ = State::data;
          break;
        case State::sb_option:
          sub_ = {SB, b, {}};
          state_ = State::sb;
          break;
        case State::sb:
          if (b == IAC) {
            state_ = State::sb_iac;
          } else if (sub_.payload.size() < kMaxPayload) {
            sub_.payload.push_back(b);
          }
          break;
        case State::sb_iac:
          if (b == SE) {
            events.push_back(std::move(sub_));
            sub_ = {};
            state_ = State::data;
          } else {
            if (b == IAC && sub_.payload.size() < kMaxPayload) sub_.payload.push_back(IAC);
            state_ = State::sb;
          }
          break;
      }
    }
  }

 private:
  static constexpr std::size_t kMaxPayload = 64;  // more than any answer it needs to read
  enum class State { data, iac, option, sb_option, sb, sb_iac };
  State state_ = State::data;
  std::uint8_t verb_ = 0;
  bool after_cr_ = false;
  Event sub_;
};

// Data bytes as they travel: FFh doubled; unless the stream is binary, a carriage return
// followed by NUL.
inline std::string escape(std::span<const std::uint8_t> data, bool binary = true) {
  std::string out;
  out.reserve(data.size() + 4);
  for (const std::uint8_t b : data) {
    out.push_back(static_cast<char>(b));
    if (b == IAC) out.push_back(static_cast<char>(IAC));
    if (b == '\r' && !binary) out.push_back('\0');
  }
  return out;
}

// IAC VERB OPTION.
inline std::string command(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}

// IAC SB COM-PORT-OPTION CODE VALUE... IAC SE, the value escaped.
inline std::string com_port(std::uint8_t code, std::span<const std::uint8_t> value) {
  std::string out = {static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(OPT_COM_PORT),
                     static_cast<char>(code)};
  out += escape(value);
  out += {static_cast<char>(IAC), static_cast<char>(SE)};
  return out;
}

}  // namespace telnet
