// radiosim: plays the radio on a pseudo-terminal so the programs can be run without one.
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_util.h"
#include "common/usage.h"
#include "common/radio_wire.h"
#include "sim/backend/pseudo_terminal.h"
#include "sim/radio_core.h"

namespace {

// Printed by -h. The limits and defaults quoted here are enforced elsewhere: values in
// parse_options and is_band_letter, faults in parse_fault, the --id default in
// default_identification. A change there needs the same change here.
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

// Filled by parse_options and not changed afterwards. The callbacks in main hold a reference to
// it, so it has to outlive the serving.
struct Options {
  // Empty means that nothing is loaded or saved: the run starts from a factory radio and its
  // writes end with the process.
  std::string memory_file;
  bool fresh = false;
  FactoryRadio factory;
  std::string id;
  // Keeps a given --id apart from the default, which can be picked only once the last --type has
  // been seen.
  bool id_given = false;
  bool pace = false;
  long long time_scale = 1;
  RadioFaults faults;
  std::string link_file;
  std::string log_file;
  // The texts of --wake and --ready as typed; after the option loop they are turned into `wire`,
  // which is what the rest of the program uses.
  std::string wake;
  std::string ready;
  WireBytes wire;
};

// The leading :: is needed: without it the call would find this one-argument function instead of
// the shared one.
int usage_error(const std::string& message) { return ::usage_error("radiosim", message); }

// Parses the command line; returns -1 to go on, otherwise the exit status.
int parse_options(int argc, char** argv, Options& o) {
  // Starting at 256 keeps these values clear of the character codes that getopt_long also returns:
  // 'h', 'V', '?' and ':'.
  enum { OPT_MEMORY = 256, OPT_NEW, OPT_BAND, OPT_TYPE, OPT_TRACKING, OPT_ID, OPT_PACE,
         OPT_TIME_SCALE, OPT_FAULT, OPT_LINK_FILE, OPT_LOG, OPT_WAKE, OPT_READY };
  // A null third field makes getopt_long return the fourth as its result. The row of zeros marks
  // the end of the table and must stay last.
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
  // Silences getopt's own messages, as option_problem words them. The ':' that opens the short
  // option string makes a missing argument come back as ':' instead of '?', so the two cases can
  // be told apart.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":hV", LONG_OPTIONS, nullptr)) != -1;) {
    // optarg is null for an option without an argument, and a std::string must not be built from a
    // null pointer.
    const std::string v = optarg != nullptr ? optarg : "";
    switch (c) {
      case 'h': std::fputs(kUsage, stdout); return 0;
      case 'V': std::printf("radiosim %s\n", RVX_VERSION); return 0;
      case OPT_NEW: o.fresh = true; break;
      case OPT_PACE: o.pace = true; break;
      case OPT_TIME_SCALE: {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure. "10x" is refused because `end` stops at the x. The lower limit of 1
        // also matters to the line's pacing, which divides by this number.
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
        // RadioCore would cut a longer text to two characters without a word, and would answer an
        // empty one with just its end byte 80h, so both are refused here.
        if (o.id.empty() || o.id.size() > 2) return usage_error("--id takes 1 or 2 characters");
        o.id_given = true;
        break;
      case OPT_BAND:
        // The size is checked before v[0] is used. Letters are matched as typed, so "g" is
        // refused.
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
        // Each --fault adds to the same set, so different faults combine, while repeating one with
        // a number keeps the last number.
        if (!parse_fault(v, o.faults, error)) return usage_error(error);
        break;
      }
      // Here c is '?' for an option getopt_long cannot accept or ':' for a missing argument. It
      // has already stepped past a long option, so argv[optind - 1] is the word as typed.
      default: return usage_error(option_problem(c, argv[optind - 1], optopt));
    }
  }
  if (optind < argc) return usage_error(std::string("takes no arguments: ") + argv[optind]);
  // Has to wait for the end of the loop, because --type may come after --id. "--type scan" alone
  // gives 03; "--id 09 --type scan" keeps 09.
  if (!o.id_given) o.id = default_identification(o.factory.kind);
  if (std::string error; !wire_bytes_setting(o.wake.c_str(), o.ready.c_str(), o.wire, error))
    return usage_error(error);
  // Negative, so that main cannot take it for an exit status; 0 already means that help or the
  // version was shown.
  return -1;
}

// Reports a failure itself. load_memory passes the result on and stops the start; the `written`
// callback in main ignores it, so a failed save during a run leaves the radio serving, and the
// next stored block tries again with the whole image.
bool save_memory(const std::string& path, const RadioMemory& m) {
  const int err = replace_file_atomically(path, m.data(), m.size());
  if (err != 0) std::fprintf(stderr, "radiosim: cannot write %s: %s\n", path.c_str(), std::strerror(err));
  return err == 0;
}

// Loads the memory file, or makes a factory radio; false with a message on bad input.
bool load_memory(const Options& o, RadioMemory& m) {
  // The base for three cases: no file named, --new, and a file that does not exist yet. An
  // existing file is read over it.
  m = factory_memory(o.factory);
  if (o.memory_file.empty()) return true;
  if (!o.fresh) {
    FileError opened;
    const UniqueFd fd = open_file(o.memory_file, FileAccess::read, opened);
    if (fd) {
      // Reading one byte past the image finds a file that is too long: 2049 bytes fill `m` and
      // leave one for `extra`. A file of 2047 bytes fails on r.bytes instead.
      unsigned char extra = 0;
      const ReadAllResult r = read_all(fd, m.data(), m.size());
      const ReadAllResult more = read_all(fd, &extra, 1);
      if (r.error != 0 || r.bytes != m.size() || more.bytes != 0) {
        std::fprintf(stderr, "radiosim: %s is not a %zu-byte radio memory\n",
                     o.memory_file.c_str(), m.size());
        return false;
      }
      return true;
    }
    // Only a missing file may fall through to be created. After another error, such as denied
    // permission, a file may well exist, and going on would replace its contents with a factory
    // radio.
    if (!opened.is_os(ENOENT)) {
      std::fprintf(stderr, "radiosim: cannot read %s: %s\n", o.memory_file.c_str(),
                   file_error_text(opened));
      return false;
    }
  }
  // Reached with --new or when the file is missing. Saving at once shows an unwritable path before
  // a terminal is made.
  return save_memory(o.memory_file, m);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int status = parse_options(argc, argv, o);
  // Zero counts too: help and version end the run here with success.
  if (status >= 0) return status;

  RadioMemory memory{};
  if (!load_memory(o, memory)) return 1;

  // Standard error by default, which leaves standard output to the terminal's path for a script to
  // read.
  std::FILE* log = stderr;
  if (!o.log_file.empty()) {
    log = std::fopen(o.log_file.c_str(), "a");
    if (log == nullptr) {
      std::fprintf(stderr, "radiosim: cannot open %s: %s\n", o.log_file.c_str(), std::strerror(errno));
      return 1;
    }
    // A file is normally buffered in large blocks; line buffering lets a reader follow the
    // commands as they are served. It must be set before the first output to the stream.
    std::setvbuf(log, nullptr, _IOLBF, 0);
  }

  // The core takes its own copy of the image, so `memory` is out of date after the first stored
  // block; core.memory() is the current one.
  RadioCore core(memory, o.id, o.faults);
  // The core and the line (through LineOptions below) must get the same wake character: the line
  // drops unsent output on it, and the core answers it.
  core.set_wire_bytes(o.wire);
  core.set_log([log](const std::string& line) { std::fprintf(log, "radiosim: %s\n", line.c_str()); });
  // The link file is written before the path is printed, so whoever waits for the printed line
  // finds the file in place. Returning false ends the run with status 1.
  const auto announce = [&o](const std::string& path) {
    if (!o.link_file.empty()) {
      const std::string text = path + "\n";
      const int err = replace_file_atomically(
          o.link_file, reinterpret_cast<const unsigned char*>(text.data()), text.size());
      if (err != 0) {
        std::fprintf(stderr, "radiosim: cannot write %s: %s\n", o.link_file.c_str(), std::strerror(err));
        return false;
      }
    }
    std::printf("%s\n", path.c_str());
    // Into a pipe, standard output is held back until its buffer fills, and this program then runs
    // on until a signal, so a waiting script would not see the path.
    std::fflush(stdout);
    return true;
  };
  // Saves the whole image, so one call covers several blocks stored since the last.
  const auto written = [&o, &core] {
    if (!o.memory_file.empty()) save_memory(o.memory_file, core.memory());
  };
  const LineOptions line{.pace = o.pace, .time_scale = o.time_scale, .wake = o.wire.wake};
  const int result = serve_pseudo_terminal(line, core, log, announce, written);
  // The log is closed only after serving has returned, since the core's log callback holds this
  // same pointer.
  if (log != stderr) std::fclose(log);
  return result;
}
