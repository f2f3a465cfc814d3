/*
 * Keeps a readable log of the traffic on a serial port. Commands and notes are formatted and
 * written at once, while received bytes are gathered into bursts in pending_ under mutex_ and
 * become lines later, in write_received. A burst takes its step from the last command, so
 * sending() has to run before the bytes go out. Commands and notes first write what was received
 * before them, which keeps the file in order. The first write failure stays in failure_, silences
 * later lines and is returned by finish().
 */
#include "link/port_trace.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/radio_memory.h"
#include "common/text.h"
#include "link/radio_protocol.h"
#include "platform/file_util.h"
#include "platform/local_time.h"

namespace {

// A received burst ends at a line end, at this many bytes, or after a pause of more than
// six character times; a sent command is one line whatever its length.
constexpr std::size_t BURST_BYTES = radio_write_text_length(RADIO_BLOCK_SIZE);
constexpr std::uint32_t BURST_GAP = 5;  // hundredths: six characters at 1200 bit/s

// The value of `count` hexadecimal digits from `at`, -1 when one is not a digit.
int hex_value(std::span<const std::uint8_t> text, std::size_t at, std::size_t count) {
  // A text too short for the field counts as not hexadecimal, so a truncated command falls back to
  // "send" in trace_step_of.
  if (text.size() < at + count) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const int d = radio_hex_digit(text[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

std::string wall_clock_text() {
  const std::tm tm = to_local_time(std::time(nullptr));
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string time_text(std::uint32_t hundredths) {
  return text_printf("%6u.%02u", hundredths / 100, hundredths % 100);
}

}  // namespace

std::string trace_step_of(std::span<const std::uint8_t> sent) {
  if (sent.empty()) return "send";
  if (sent.size() == 1 && sent[0] != 'G') return "wake";
  if (sent.size() < 2 || sent[0] != 'G') return "send";
  const std::uint8_t kind = sent[1];
  if (sent.size() == 2) {
    if (kind == '2') return "identify";
    if (kind == '3') return "read memory";
    if (kind == '9') return "end";
    return "send";
  }
  // Count and address are the digits after the kind: "G10A0076" gives 0Ah = 10 bytes at 0076h. A
  // write's data digits are not checked.
  const int count = hex_value(sent, 2, 2);
  const int address = hex_value(sent, 4, 4);
  if (count < 0 || address < 0) return "send";
  constexpr int BLOCK = static_cast<int>(RADIO_BLOCK_SIZE);
  if (kind == '4') return text_printf("read %d bytes at %04Xh", count, static_cast<unsigned>(address));
  if (kind != '1') return "send";
  // Only a full block on a block boundary gets a number: 20h bytes at 01A0h is 416 / 32 = block
  // 13. Other writes are named by their size.
  if (count == BLOCK && address % BLOCK == 0)
    return text_printf("write block %d at %04Xh", address / BLOCK, static_cast<unsigned>(address));
  return text_printf("write %d byte%s at %04Xh", count, count == 1 ? "" : "s",
                     static_cast<unsigned>(address));
}

std::string trace_line(std::uint32_t time, const char* direction, std::string_view step,
                       std::span<const std::uint8_t> bytes) {
  std::string hex, text;
  for (const std::uint8_t b : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += text_printf("%02X", static_cast<unsigned>(b));
    text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
  }
  // The step is padded to 26 columns so the bytes line up; the precision is needed because a
  // string_view need not end in a null.
  return time_text(time) + " " + direction + " " +
         text_printf("%-26.*s", static_cast<int>(step.size()), step.data()) + " " + hex + "  |" +
         text + "|";
}

std::unique_ptr<PortTrace> PortTrace::create(const std::string& path, const char* program,
                                             std::string& error) {
  // Without waiting: a FIFO nobody reads fails at once rather than hanging the program.
  FileError opened;
  // Opened before its content is known, so nothing may be cut off until the header check below has
  // passed.
  UniqueFd fd = open_file(path, FileAccess::write, opened, /*create=*/true, /*wait=*/false);
  if (!fd) {
    error = path + ": " + file_error_text(opened);
    return nullptr;
  }
  const FileStatus st = file_status(fd);
  if (!st.exists() || st.directory()) {
    error = path + ": " + std::strerror(st.directory() ? EISDIR : st.error);
    return nullptr;
  }
  // Devices and pipes skip this check, having no earlier content to protect.
  if (st.regular() && st.size > 0) {
    // Only an earlier trace is replaced: a personality or an image given by mistake stays.
    unsigned char head[TRACE_HEADER.size()] = {};
    FileError ignored;
    const UniqueFd in = open_file(path, FileAccess::read, ignored, false, /*wait=*/false);
    const std::size_t n = in ? read_all_at(in, 0, head, sizeof head).bytes : 0;
    // A file shorter than the header fails here too. Only the beginning is compared, so a trace by
    // another program or version is also replaced.
    if (n != sizeof head ||
        std::string_view(reinterpret_cast<const char*>(head), sizeof head) != TRACE_HEADER) {
      error = path + ": exists and is not a trace; not replaced";
      return nullptr;
    }
    if (const int e = truncate_file(fd); e != 0) {
      error = path + ": " + std::strerror(e);
      return nullptr;
    }
  }
  FileError streamed;
  std::FILE* stream = open_stream(std::move(fd), "w", streamed);
  if (stream == nullptr) {
    error = path + ": " + file_error_text(streamed);
    return nullptr;
  }
  auto trace = std::make_unique<PortTrace>(stream, path);
  trace->own_stream_ = true;
  trace->put(std::string(TRACE_HEADER) + ": " + program + " " + RVX_VERSION);
  trace->put("# -> sent to the radio, <- received from it, -- what the program said");
  // put() flushes each line, so a full disk already shows here and not in the middle of a
  // transfer.
  if (!trace->failure_.empty()) {
    error = path + ": " + trace->failure_;
    return nullptr;
  }
  return trace;
}

PortTrace::PortTrace(std::FILE* stream, std::string name)
    : stream_(stream), name_(std::move(name)) {}

PortTrace::~PortTrace() {
  if (own_stream_ && stream_ != nullptr) std::fclose(stream_);
}

void PortTrace::put(const std::string& line) {
  if (!failure_.empty() || stream_ == nullptr) return;
  // Cleared so that a stale errno is not reported as the cause; EIO stands in when the failing
  // call sets none.
  errno = 0;
  if (std::fputs(line.c_str(), stream_) == EOF || std::fputc('\n', stream_) == EOF ||
      std::fflush(stream_) == EOF)
    failure_ = std::strerror(errno != 0 ? errno : EIO);
}

void PortTrace::opened(const std::string& device, std::uint32_t now) {
  {
    std::lock_guard lock(mutex_);
    opened_at_ = now;
    step_ = "before any command";
    pending_.clear();
    burst_open_ = false;
    complete_lines_ = 0;
  }
  put("# port " + (device.empty() ? std::string("(a test's line)") : device) + " opened " +
      wall_clock_text() + "; time in seconds since then");
}

void PortTrace::open_failed(LinkError cause, std::uint32_t now) {
  put(time_text(since_open(now)) + " -- the port could not be opened: " + link_error_text(cause));
}

void PortTrace::sending(std::span<const std::uint8_t> bytes, std::uint32_t now) {
  // Must come before the new command's line and before step_ changes, or earlier answers would
  // appear below the command that followed them.
  write_received(true);
  std::string step = trace_step_of(bytes);
  put(trace_line(since_open(now), "->", step, bytes));
  // What comes back from now on answers this command.
  std::lock_guard lock(mutex_);
  step_ = std::move(step);
  burst_open_ = false;
}

void PortTrace::send_failed(LinkError cause, std::uint32_t now) {
  note(std::string("the send did not end: ") + link_error_text(cause), now);
}

void PortTrace::received(std::span<const std::uint8_t> bytes, std::uint32_t now) {
  std::lock_guard lock(mutex_);
  const std::uint32_t time = since_open(now);
  // With the last bytes at 100, a delivery at 105 continues the burst and one at 106 starts
  // another.
  if (burst_open_ && time - last_received_ > BURST_GAP) burst_open_ = false;
  for (const std::uint8_t b : bytes) {
    if (!burst_open_) {
      pending_.push_back({time, step_, {}});
      burst_open_ = true;
    }
    // burst_open_ implies that pending_ is not empty and that its last entry is the growing one;
    // whatever empties pending_ must also clear the flag.
    Burst& burst = pending_.back();
    burst.bytes.push_back(b);
    if (b == '\n' || burst.bytes.size() >= BURST_BYTES) burst_open_ = false;
  }
  last_received_ = time;
  // "0A1B\r\n2C" leaves two bursts with the second still open, so the count is 1. Relaxed order is
  // enough, as the count is only a hint and the bursts themselves are read under the mutex.
  complete_lines_.store(static_cast<int>(pending_.size()) - (burst_open_ ? 1 : 0),
                        std::memory_order_relaxed);
}

void PortTrace::write_received(bool all) {
  std::vector<Burst> lines;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    if (all || !burst_open_) {
      lines.swap(pending_);
      burst_open_ = false;
    } else {
      // The burst still growing stays.
      lines.assign(std::make_move_iterator(pending_.begin()),
                   std::make_move_iterator(pending_.end() - 1));
      pending_.erase(pending_.begin(), pending_.end() - 1);
    }
    // At most the growing burst is left, and that does not count as complete.
    complete_lines_.store(0, std::memory_order_relaxed);
  }
  // Written after the lock is released, so a slow disk does not hold up the receiver's thread in
  // received().
  for (const Burst& b : lines) put(trace_line(b.time, "<-", b.step, b.bytes));
}

void PortTrace::note(std::string_view text, std::uint32_t now) {
  write_received(true);
  put(time_text(since_open(now)) + " -- " + std::string(text));
}

void PortTrace::closed(std::uint32_t now) {
  write_received(true);
  put(time_text(since_open(now)) + " -- port closed");
}

std::string PortTrace::finish() {
  write_received(true);
  if (stream_ != nullptr) {
    errno = 0;
    // Closing can still report a write error, so its result counts like a flush; a caller's stream
    // is only flushed and stays open.
    const int flushed = own_stream_ ? std::fclose(stream_) : std::fflush(stream_);
    if (flushed == EOF && failure_.empty()) failure_ = std::strerror(errno != 0 ? errno : EIO);
    // Keeps the destructor from closing the stream again and turns any later put() into a no-op.
    if (own_stream_) stream_ = nullptr;
  }
  return failure_;
}
