// radiosim: plays the radio on a pseudo-terminal so the programs can be run without one.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "common/usage.h"
#include "common/radio_wire.h"
#include "sim/radio_core.h"

namespace {

constexpr const char* kUsage =
    "Usage: radiosim [OPTION]...\n"
    "Plays a radio in programming mode on a pseudo-terminal. Prints the terminal's path;\n"
    "point a program at it with RVX_COM1=PATH. Serves one session after another until\n"
    "SIGINT or SIGTERM.\n"
    "\n"
    "  --memory FILE      the radio's 2048-byte memory: read at start (made when missing),\n"
    "                     written back atomically after every \"G1\" block\n"
    "  --new              start from a factory radio even when FILE exists\n"
    "  --band LETTER      factory radio's band letter: G H P R S T U V W X Z (default G)\n"
    "  --type KIND        factory radio's type: scan, system or standard (default standard)\n"
    "  --tracking STATE   factory tracking data: present, incomplete or absent\n"
    "                     (default present)\n"
    "  --id TEXT          identification answered to \"G2\", at most 2 characters\n"
    "                     (default 09 for standard, 03 for scan and system)\n"
    "  --pace             send at 1200 bit/s and take the PC's characters no faster; give\n"
    "                     the program RVX_COM_PACE=1 too, since a pseudo-terminal has no\n"
    "                     bit rate of its own\n"
    "  --time-scale N     run the radio's time N times faster (its pacing with --pace),\n"
    "                     to match a program built with a faster test clock (default 1)\n"
    "  --fault FAULT      inject a fault; may be given more than once:\n"
    "       no-wake             never answer the wake character\n"
    "       wake-after=N        ignore the first N wake characters, answer the next\n"
    "       stop-read-after=N   send only the first N bytes of each \"G4\"/\"G3\" answer,\n"
    "                           then fall silent\n"
    "       corrupt-write=ADDR  store a wrong value at address ADDR (decimal) when written\n"
    "       noise-during-write  answer every \"G1\" with stray hex digits and line ends\n"
    "       drop-write-block=K  ignore a \"G1\" that starts in block K (32*K to 32*K+31)\n"
    "       no-id               answer \"G2\" with nothing\n"
    "  --link-file FILE   also write the terminal's path to FILE\n"
    "  --log FILE         log each command served to FILE instead of standard error\n"
    "  --wake HEX         the wake character it answers (default 05, or RVX_WAKE)\n"
    "  --ready HEX        the ready character it answers with (default 06, or RVX_READY)\n"
    "  -h, --help         show this help\n"
    "  -V, --version      show the version\n";

volatile std::sig_atomic_t g_stop = 0;
int g_signal_pipe = -1;

void on_signal(int) {
  g_stop = 1;
  const char c = 1;
  (void)!::write(g_signal_pipe, &c, 1);
}

struct Options {
  std::string memory_file;
  bool fresh = false;
  FactoryRadio factory;
  std::string id;
  bool id_given = false;
  bool pace = false;
  long long time_scale = 1;
  RadioFaults faults;
  std::string link_file;
  std::string log_file;
  std::string wake;
  std::string ready;
  WireBytes wire;
};

int usage_error(const std::string& message) { return ::usage_error("radiosim", message); }

// Parses the command line; returns -1 to go on, otherwise the exit status.
int parse_options(int argc, char** argv, Options& o) {
  enum { OPT_MEMORY = 256, OPT_NEW, OPT_BAND, OPT_TYPE, OPT_TRACKING, OPT_ID, OPT_PACE,
         OPT_TIME_SCALE, OPT_FAULT, OPT_LINK_FILE, OPT_LOG, OPT_WAKE, OPT_READY };
  static constexpr option LONG_OPTIONS[] = {
      {"memory", required_argument, nullptr, OPT_MEMORY},
      {"new", no_argument, nullptr, OPT_NEW},
      {"band", required_argument, nullptr, OPT_BAND},
      {"type", required_argument, nullptr, OPT_TYPE},
      {"tracking", required_argument, nullptr, OPT_TRACKING},
      {"id", required_argument, nullptr, OPT_ID},
      {"pace", no_argument, nullptr, OPT_PACE},
      {"time-scale", required_argument, nullptr, OPT_TIME_SCALE},
      {"fault", required_argument, nullptr, OPT_FAULT},
      {"link-file", required_argument, nullptr, OPT_LINK_FILE},
      {"log", required_argument, nullptr, OPT_LOG},
      {"wake", required_argument, nullptr, OPT_WAKE},
      {"ready", required_argument, nullptr, OPT_READY},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":hV", LONG_OPTIONS, nullptr)) != -1;) {
    const std::string v = optarg != nullptr ? optarg : "";
    switch (c) {
      case 'h': std::fputs(kUsage, stdout); return 0;
      case 'V': std::printf("radiosim %s\n", RVX_VERSION); return 0;
      case OPT_NEW: o.fresh = true; break;
      case OPT_PACE: o.pace = true; break;
      case OPT_TIME_SCALE: {
        char* end = nullptr;
        errno = 0;
        o.time_scale = std::strtoll(v.c_str(), &end, 10);
        if (v.empty() || *end != '\0' || errno != 0 || o.time_scale < 1 || o.time_scale > 1000)
          return usage_error("--time-scale takes a whole number from 1 to 1000: " + v);
        break;
      }
      case OPT_MEMORY: o.memory_file = v; break;
      case OPT_LINK_FILE: o.link_file = v; break;
      case OPT_LOG: o.log_file = v; break;
      case OPT_WAKE: o.wake = v; break;
      case OPT_READY: o.ready = v; break;
      case OPT_ID:
        o.id = v;
        if (o.id.empty() || o.id.size() > 2) return usage_error("--id takes 1 or 2 characters");
        o.id_given = true;
        break;
      case OPT_BAND:
        if (v.size() != 1 || !is_band_letter(v[0])) return usage_error("unknown band: " + v);
        o.factory.band_letter = v[0];
        break;
      case OPT_TYPE:
        if (v == "scan") o.factory.kind = RadioKind::scan;
        else if (v == "system") o.factory.kind = RadioKind::system;
        else if (v == "standard") o.factory.kind = RadioKind::standard;
        else return usage_error("unknown type: " + v);
        break;
      case OPT_TRACKING:
        if (v == "present") o.factory.tracking = TrackingState::present;
        else if (v == "incomplete") o.factory.tracking = TrackingState::incomplete;
        else if (v == "absent") o.factory.tracking = TrackingState::absent;
        else return usage_error("unknown tracking state: " + v);
        break;
      case OPT_FAULT: {
        std::string error;
        if (!parse_fault(v, o.faults, error)) return usage_error(error);
        break;
      }
      default: return usage_error(option_problem(c, argv[optind - 1], optopt));
    }
  }
  if (optind < argc) return usage_error(std::string("takes no arguments: ") + argv[optind]);
  if (!o.id_given) o.id = default_identification(o.factory.kind);
  if (std::string error; !wire_bytes_setting(o.wake.c_str(), o.ready.c_str(), o.wire, error))
    return usage_error(error);
  return -1;
}

bool save_memory(const std::string& path, const RadioMemory& m) {
  const int err = replace_file_atomically(path, m.data(), m.size());
  if (err != 0) std::fprintf(stderr, "radiosim: cannot write %s: %s\n", path.c_str(), std::strerror(err));
  return err == 0;
}

// Loads the memory file, or makes a factory radio; false with a message on bad input.
bool load_memory(const Options& o, RadioMemory& m) {
  m = factory_memory(o.factory);
  if (o.memory_file.empty()) return true;
  if (!o.fresh) {
    UniqueFd fd(::open(o.memory_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd) {
      unsigned char extra = 0;
      const ReadAllResult r = read_all(fd.get(), m.data(), m.size());
      const ReadAllResult more = read_all(fd.get(), &extra, 1);
      if (r.error != 0 || r.bytes != m.size() || more.bytes != 0) {
        std::fprintf(stderr, "radiosim: %s is not a %zu-byte radio memory\n",
                     o.memory_file.c_str(), m.size());
        return false;
      }
      return true;
    }
    if (errno != ENOENT) {
      std::fprintf(stderr, "radiosim: cannot read %s: %s\n", o.memory_file.c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  return save_memory(o.memory_file, m);
}

bool make_raw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

using Clock = std::chrono::steady_clock;

int serve(const Options& o, RadioCore& core, int master, int signal_fd, std::FILE* log) {
  // One character's time on the line, on the radio's (possibly faster) clock.
  const auto char_time =
      std::chrono::nanoseconds(1'000'000'000LL * RADIO_BITS_PER_CHAR / RADIO_BIT_RATE / o.time_scale);
  bool warned = false;
  std::string in;        // received, not yet taken
  std::size_t in_pos = 0;
  std::string out;       // answered, not yet sent
  std::size_t out_pos = 0;
  Clock::time_point next_rx{};
  Clock::time_point next_tx{};
  while (g_stop == 0) {
    auto now = Clock::now();
    // Take what has arrived, at most one character per character time when pacing.
    while (in_pos < in.size() && (!o.pace || now >= next_rx)) {
      const auto byte = static_cast<std::uint8_t>(in[in_pos++]);
      if (byte == o.wire.wake) {  // a new call drops an unfinished answer
        out.clear();
        out_pos = 0;
      }
      const bool was_idle = out_pos == out.size();
      core.receive(byte, out);
      // An answer's first character arrives one character time after it starts.
      if (was_idle && out_pos < out.size()) next_tx = std::max(next_tx, now + char_time);
      if (o.pace) next_rx += char_time;
    }
    if (in_pos == in.size()) {
      in.clear();
      in_pos = 0;
    }
    // Send what is due.
    while (out_pos < out.size() && (!o.pace || now >= next_tx)) {
      const std::size_t n = o.pace ? 1 : out.size() - out_pos;
      const ssize_t w = ::write(master, out.data() + out_pos, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EIO) break;
        std::fprintf(stderr, "radiosim: write: %s\n", std::strerror(errno));
        return 1;
      }
      out_pos += static_cast<std::size_t>(w);
      if (o.pace) {
        next_tx += char_time;
        if (next_tx + char_time < now) next_tx = now;
      }
    }
    if (out_pos == out.size()) {
      out.clear();
      out_pos = 0;
    }
    // Persist a write only after its answer went out: flushing the memory file can take
    // longer than the host's pause after a block, and an answer held back that long would
    // arrive in the middle of the host's next command.
    if (core.take_written() && !o.memory_file.empty()) save_memory(o.memory_file, core.memory());
    // Sleep until input, a due character, or a signal.
    Clock::time_point wake_at = Clock::time_point::max();
    if (o.pace && in_pos < in.size()) wake_at = std::min(wake_at, next_rx);
    if (o.pace && out_pos < out.size()) wake_at = std::min(wake_at, next_tx);
    pollfd fds[2] = {{master, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    if (!o.pace && out_pos < out.size()) fds[0].events |= POLLOUT;
    timespec ts{};
    timespec* timeout = nullptr;
    if (wake_at != Clock::time_point::max()) {
      const auto left = std::max(wake_at - Clock::now(), Clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      timeout = &ts;
    }
    const int r = ::ppoll(fds, 2, timeout, nullptr);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "radiosim: poll: %s\n", std::strerror(errno));
      return 1;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      char buf[512];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        now = Clock::now();
        if (in_pos == in.size()) next_rx = std::max(next_rx, now + char_time);
        in.append(buf, static_cast<std::size_t>(n));
        // More than two blocks waiting: the program sends faster than the line would carry.
        if (o.pace && !warned && in.size() - in_pos > 2 * radio_write_text_length(RADIO_BLOCK_SIZE)) {
          warned = true;
          std::fprintf(log, "radiosim: the program sends faster than 1200 bit/s; "
                            "give it RVX_COM_PACE=1\n");
        }
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int status = parse_options(argc, argv, o);
  if (status >= 0) return status;

  RadioMemory memory{};
  if (!load_memory(o, memory)) return 1;

  std::FILE* log = stderr;
  if (!o.log_file.empty()) {
    log = std::fopen(o.log_file.c_str(), "a");
    if (log == nullptr) {
      std::fprintf(stderr, "radiosim: cannot open %s: %s\n", o.log_file.c_str(), std::strerror(errno));
      return 1;
    }
    std::setvbuf(log, nullptr, _IOLBF, 0);
  }

  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    std::fprintf(stderr, "radiosim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  const char* name = ::ptsname(master.get());
  const std::string path = name != nullptr ? name : "";
  // Hold the terminal's other end too, so that the master never sees a hang-up between
  // sessions, and keep it raw so nothing is echoed back.
  UniqueFd keep(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (path.empty() || !keep || !make_raw(keep.get()) || !make_raw(master.get())) {
    std::fprintf(stderr, "radiosim: cannot set up %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  UniqueFd signal_read(pipe_fds[0]);
  UniqueFd signal_write(pipe_fds[1]);
  g_signal_pipe = signal_write.get();
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  if (!o.link_file.empty()) {
    const std::string text = path + "\n";
    const int err = replace_file_atomically(
        o.link_file, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (err != 0) {
      std::fprintf(stderr, "radiosim: cannot write %s: %s\n", o.link_file.c_str(), std::strerror(err));
      return 1;
    }
  }
  std::printf("%s\n", path.c_str());
  std::fflush(stdout);

  RadioCore core(memory, o.id, o.faults);
  core.set_wire_bytes(o.wire);
  core.set_log([log](const std::string& line) { std::fprintf(log, "radiosim: %s\n", line.c_str()); });
  const int result = serve(o, core, master.get(), signal_read.get(), log);
  if (log != stderr) std::fclose(log);
  return result;
}
