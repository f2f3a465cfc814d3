/*
 * Turns the command line into ProgradioOptions, or into an exit status once the reason or the
 * requested text is printed. A getopt_long loop stores each option and refuses bad values at once;
 * rules that need the whole line, such as combinations and the number of files, are checked after
 * it. Devices from --port and --ports pass through one helper, so duplicates are found across
 * both. Wake and ready bytes stay text here, tested only for being empty.
 */
#include "progradio/options.h"

#include <getopt.h>

#include "common/device_text.h"
#include "common/settings.h"
#include "common/usage.h"
#include "platform/system_names.h"

namespace {

// Written by hand, apart from LONG_OPTIONS: an option added to the table shows in the help only
// when its lines are added here too.
constexpr const char* USAGE_HEAD =
    "Usage: progradio [OPTION]... FILE\n"
    "  or:  progradio [OPTION]... --port DEVICE --port DEVICE... FILE\n"
    "Programs the radio on the serial port from the personality FILE, reads it back to\n"
    "verify it and records the date of programming in FILE. Given several ports, programs\n"
    "the radio on each of them at the same time (a fleet run), one line per port on the\n"
    "screen and a summary on standard output; a type or band that does not match is then\n"
    "answered by --yes or --no, and without either that radio is refused.\n"
    "\n"
    "  -b, --batch        line mode: no screen, progress and messages as lines on standard\n"
    "                     error (also the mode when there is no terminal)\n"
    "  -y, --yes          line mode: answer Y when radio type or band do not match\n"
    "  -n, --no           line mode: answer N (the radio is left alone)\n"
    "  -p, --port DEVICE  serial device of the radio (see Settings below); repeated,\n"
    "                     one radio on each\n"
    "      --ports DEVICE,DEVICE,...\n"
    "                     the same as --port for each device of the list\n"
    "      --wake HEX     wake character sent to the radio (default 05, or RVX_WAKE)\n"
    "      --ready HEX    ready character the radio answers (default 06, or RVX_READY)\n"
    "      --backup FILE  read the whole radio into the new file FILE before writing\n"
    "                     (about 37 s more); no backup, no write. With several ports\n"
    "                     FILE is a directory: one new file per port and radio\n"
    "      --trace FILE   write every byte sent and received, with its time and step, to\n"
    "                     FILE; with several ports one file each, the port's name added\n"
    "      --sheet CSV    with several ports: per-radio values, a row per port; column\n"
    "                     port, the others field paths as persedit set takes them\n"
    "                     (star_id, serial, radio_text[0], ...); every row is checked\n"
    "                     before any port opens\n"
    "      --out DIR      with --sheet: each radio's own personality, stamped, saved as\n"
    "                     DIR/PORT-NAME.per (FILE is then not stamped)\n"
    "      --show-config  say which settings, device and bytes it would use, and stop\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version\n"
    "\n";

// After the settings text of every program and the sentence on what stops a run.
constexpr const char* USAGE_STOPS = " stop the run at the next block; the radio's session is ended either way.\n";
constexpr const char* USAGE_TAIL =
    "\n"
    "Exit status: 0 programmed, verified and stamped (in a fleet run: every radio\n"
    "verified); 1 not programmed or a failure;\n"
    "2 FILE does not exist, or a usage error; 3 no usable terminal for the screen.\n";

// Numbering starts above every character code, so these values cannot collide with the short
// option letters in the same switch.
enum LongOnly { OPT_WAKE = 256, OPT_READY, OPT_BACKUP, OPT_SHOW_CONFIG, OPT_PORTS, OPT_TRACE, OPT_SHEET, OPT_OUT };

// Every option in one table; a new option is an entry here and a case below.
constexpr option LONG_OPTIONS[] = {
    {"batch", no_argument, nullptr, 'b'},
    {"yes", no_argument, nullptr, 'y'},
    {"no", no_argument, nullptr, 'n'},
    {"port", required_argument, nullptr, 'p'},
    {"ports", required_argument, nullptr, OPT_PORTS},
    {"wake", required_argument, nullptr, OPT_WAKE},
    {"ready", required_argument, nullptr, OPT_READY},
    {"backup", required_argument, nullptr, OPT_BACKUP},
    {"trace", required_argument, nullptr, OPT_TRACE},
    {"sheet", required_argument, nullptr, OPT_SHEET},
    {"out", required_argument, nullptr, OPT_OUT},
    {"show-config", no_argument, nullptr, OPT_SHOW_CONFIG},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes getopt_long return ':' for a missing value and '?' for an unknown
// option, so the two can be told apart. Only p takes a value.
constexpr const char* SHORT_OPTIONS = ":bynp:hV";

// The leading :: picks the shared function over this wrapper of the same name. Callers return its
// result directly as the exit status.
int usage_error(std::FILE* err, const std::string& what) { return ::usage_error("progradio", what, err); }

// One more device for the run; the same name twice is a usage error (one radio cannot be
// programmed twice at once). Returns -1, or the status.
int add_port(ProgradioOptions& o, const std::string& device, std::FILE* err) {
  // Reached by --port "" only; an empty item in --ports is refused before it gets here.
  if (device.empty()) return usage_error(err, "--port needs a device");
  // A malformed network device is refused here as a usage error. The parsed form in d is dropped,
  // and the run keeps the text as given.
  if (DeviceText d; is_network_device_text(device)) {
    if (std::string why; !parse_device_text(device, d, why)) return usage_error(err, "--port: " + why);
  }
  // Compared letter for letter with the devices of both options: "--port /dev/a --ports
  // /dev/b,/dev/a" is refused at the second /dev/a.
  for (const std::string& given : o.ports)
    if (given == device) return usage_error(err, "the same port given twice: " + device);
  o.ports.push_back(device);
  return -1;
}

}  // namespace

// Nothing in `o` is reset, so it must come in fresh: ports from an earlier parse would count as
// given again. After a usage error it holds whatever was stored up to that point.
int parse_progradio_options(int argc, char** argv, ProgradioOptions& o, std::FILE* out,
                            std::FILE* err) {
  optind = 0;  // a fresh scan, also when called more than once (tests)
  opterr = 0;  // the messages are ours
  for (;;) {
    int index = 0;
    // By default the scan moves operands behind the options in argv, so the file may stand
    // anywhere on the line.
    const int c = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, &index);
    if (c == -1) break;
    switch (c) {
      case 'b': o.batch = true; break;
      case 'y':
      case 'n': {
        const Answer a = c == 'y' ? Answer::yes : Answer::no;
        // The answer starts as ask, so the first option sets it. Repeating the same one is
        // harmless; the opposite one is refused in either order.
        if (o.answer != Answer::ask && o.answer != a) return usage_error(err, "--yes and --no together");
        o.answer = a;
        break;
      }
      case 'p':
        if (const int status = add_port(o, optarg, err); status >= 0) return status;
        break;
      case OPT_PORTS: {
        const std::string list = optarg;
        std::size_t from = 0;
        for (;;) {
          const std::size_t comma = list.find(',', from);
          // With "/dev/a,/dev/b" the comma is at 6: the first pass takes 6 characters and sets
          // from to 7, the second finds no comma and takes the rest. After a trailing comma from
          // equals the length, which substr accepts, giving the empty name refused below.
          const std::string device = list.substr(from, comma == std::string::npos ? comma : comma - from);
          if (device.empty()) return usage_error(err, "--ports needs devices separated by commas: " + list);
          if (const int status = add_port(o, device, err); status >= 0) return status;
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
        break;
      }
      // An empty string in these fields means that the option was not given, so storing one would
      // silently bring back the default.
      case OPT_WAKE:
      case OPT_READY:
        // Given but empty is a bad value, not the default.
        if (optarg[0] == '\0')
          return usage_error(err, std::string(c == OPT_WAKE ? "--wake" : "--ready") + " needs a hexadecimal byte");
        (c == OPT_WAKE ? o.wake : o.ready) = optarg;
        break;
      case OPT_BACKUP:
        // An empty name would read as no backup requested, and the radio would be written without
        // one.
        if (optarg[0] == '\0') return usage_error(err, "--backup needs a file name");
        o.backup = optarg;
        break;
      case OPT_TRACE:
        if (optarg[0] == '\0') return usage_error(err, "--trace needs a file name");
        o.trace = optarg;
        break;
      case OPT_SHEET:
      case OPT_OUT:
        // The combination checks after the loop use empty() to see whether these were given, so an
        // empty value would slip past them.
        if (optarg[0] == '\0') return usage_error(err, std::string(c == OPT_SHEET ? "--sheet" : "--out") + " needs a file name");
        (c == OPT_SHEET ? o.sheet : o.out) = optarg;
        break;
      case OPT_SHOW_CONFIG: o.show_config = true; break;
      // Returns at once, so whatever follows is not looked at, while an error earlier on the line
      // has already won: "-h -x" prints the help, "-x -h" is refused.
      case 'h':
        std::fputs(USAGE_HEAD, out);
        std::fputs(settings_help().c_str(), out);
        std::fputs(stop_requests_text(), out);
        // Starts with a space because it finishes the sentence that stop_requests_text() begins;
        // the two must stay adjacent.
        std::fputs(USAGE_STOPS, out);
        std::fputs(USAGE_TAIL, out);
        return 0;
      case 'V': std::fprintf(out, "progradio %s\n", RVX_VERSION); return 0;
      // Takes both ':' and '?'. An unknown long option has no letter to report in optopt, so the
      // argument just scanned is passed along to name it.
      default: return usage_error(err, option_problem(c, argv[optind - 1], optopt));
    }
  }
  const int operands = argc - optind;
  // A single device lands in `port` whichever option gave it, and main resolves the settings from
  // that field. With several, `port` stays empty.
  if (o.ports.size() == 1) o.port = o.ports.front();
  // Checked only now because fleet() depends on the final number of ports, and options may come in
  // any order.
  if (o.show_config && o.fleet()) return usage_error(err, "--show-config takes one port");
  if (!o.sheet.empty() && !o.fleet()) return usage_error(err, "--sheet goes with several ports");
  // Together with the check above, this means --out needs several ports as well.
  if (!o.out.empty() && o.sheet.empty()) return usage_error(err, "--out goes with --sheet");
  if (o.show_config) {
    if (operands > 0)
      return usage_error(err, std::string("--show-config takes no file: ") + argv[optind]);
    // personality_path is still empty here; main shows the configuration and returns before using
    // it.
    return -1;
  }
  if (operands == 0) return usage_error(err, "no personality file given");
  if (operands > 1) return usage_error(err, std::string("one personality file at a time; extra argument: ") + argv[optind + 1]);
  o.personality_path = argv[optind];
  // An empty argument still counts as an operand, so the count above does not catch it.
  if (o.personality_path.empty()) return usage_error(err, "empty personality file name");
  return -1;
}
