// A wire trace: every byte a port sends and receives, as text a technician can read and send
// with a report of a cable problem. One line per command sent and per burst received, with
// the time since the port opened, the direction, the protocol step, the bytes in hexadecimal
// and as text; the link's own messages are noted between them.
//
//   # port /dev/ttyUSB0 opened 2027-01-04 09:12:33; time in seconds since then
//        0.00 -- Beginning radio handshake sequence.
//        0.00 -> wake                       05  |.|
//        0.02 <- wake                       06  |.|
//        0.02 -> identify                   47 32  |G2|
//
// The receiver's thread only appends what it delivers to a buffer in memory; the lines are
// written from the program's thread, before each send, at a flush and at the close. A trace
// that cannot be written stops itself and keeps the cause; the transfer goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_error.h"

// The first line of every trace file: a file that begins with it is a trace, which a new
// trace may replace.
inline constexpr std::string_view TRACE_HEADER = "# rvx serial trace";

// The protocol step a command text belongs to: "wake", "identify", "read 10 bytes at 0000h",
// "read memory", "write block 5 at 00A0h", "write 10 bytes at 0076h", "end"; "send" for
// anything else.
std::string trace_step_of(std::span<const std::uint8_t> sent);

// One line of the trace: the time (hundredths since the port opened), the direction ("->"
// sent, "<-" received), the step and the bytes, in hexadecimal and as text (a byte outside
// 20h-7Eh as '.').
std::string trace_line(std::uint32_t time, const char* direction, std::string_view step,
                       std::span<const std::uint8_t> bytes);

class PortTrace {
 public:
  // Opens `path` for a trace of `program`: a new file, an empty one or an earlier trace
  // (replaced); any other file is refused and left as it is. nullptr, and why, when it
  // cannot be used.
  static std::unique_ptr<PortTrace> create(const std::string& path, const char* program,
                                           std::string& error);
  // A trace into a stream the caller keeps open (tests); nothing is written before the
  // first port opens.
  explicit PortTrace(std::FILE* stream, std::string name = {});
  ~PortTrace();
  PortTrace(const PortTrace&) = delete;
  PortTrace& operator=(const PortTrace&) = delete;

  // The port's side. `now` is the link clock's time.
  void opened(const std::string& device, std::uint32_t now);
  void open_failed(LinkError cause, std::uint32_t now);
  // A command text about to go to the device; what comes back from now on belongs to its step.
  void sending(std::span<const std::uint8_t> bytes, std::uint32_t now);
  // The device did not take it (the transmitter stuck, the device gone).
  void send_failed(LinkError cause, std::uint32_t now);
  // From the receiver's thread: kept in memory only.
  void received(std::span<const std::uint8_t> bytes, std::uint32_t now);
  void closed(std::uint32_t now);
  // A message of the link, between the lines.
  void note(std::string_view text, std::uint32_t now);
  // Writes the received lines kept so far: every one, or (`all` false) those whose burst has
  // ended.
  void write_received(bool all);
  // Whether some received line is complete and could be written.
  bool received_waiting() const { return complete_lines_.load(std::memory_order_relaxed) > 0; }

  // Flushes the file and closes it (create's); the first failure to write it, "" when none.
  std::string finish();
  const std::string& name() const { return name_; }

 private:
  struct Burst {
    std::uint32_t time = 0;
    std::string step;
    std::vector<std::uint8_t> bytes;
  };
  void put(const std::string& line);
  std::uint32_t since_open(std::uint32_t now) const { return now - opened_at_; }

  std::FILE* stream_;
  bool own_stream_ = false;
  std::string name_;
  std::string failure_;
  std::uint32_t opened_at_ = 0;

  // Shared with the receiver's thread.
  std::mutex mutex_;
  std::string step_ = "before any command";
  std::vector<Burst> pending_;
  std::uint32_t last_received_ = 0;
  bool burst_open_ = false;
  std::atomic<int> complete_lines_{0};
};
