// persedit: makes and changes personality files without the radio: a new one, one read
// from the JSON form or from CHIRP's CSV, named fields set, and the programmer's check.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/band_letters.h"
#include "common/file_util.h"
#include "common/personality.h"
#include "common/text.h"
#include "common/usage.h"
#include "image/tables.h"
#include "persedit/commands.h"
#include "persedit/import.h"
#include "persedit/output.h"

namespace {

constexpr std::size_t MAX_INPUT = 16u << 20;

void usage(std::FILE* out) {
  std::fputs(
      "Usage: persedit new --type scan|system|standard --band LETTER [--modes N]\n"
      "                    [--channels N] [--force] OUT\n"
      "       persedit import IN OUT [--base FILE] [--mode M] [--allow-out-of-band]\n"
      "                    [--force]\n"
      "       persedit set FILE [--allow-out-of-band] PATH=VALUE...\n"
      "       persedit check FILE [--radio IDENT] [--band LETTER]\n"
      "Makes and changes personality files. new writes an empty personality that\n"
      "programs. import reads IN (- is standard input) as the JSON that\n"
      "persprint --format json writes, or as CHIRP's CSV (a name ending in .csv, or\n"
      "by its first character). set changes fields named by their JSON path\n"
      "(serial=803ZXP2290, radio_text[0]=TEXT, channel[2.1].name=YARD). check runs\n"
      "the programmer's check, one reason a line. A file is written only when it\n"
      "passes that check, and an existing OUT is replaced only with --force.\n"
      "\n"
      "  -t, --type T       new: scan, system or standard\n"
      "      --band L       new: the band letter (G H P R S T U V W X Z, below);\n"
      "                     check: the radio's band letter, compared with the file's\n"
      "      --modes N      new: number of modes (Scan and System radios; default 1)\n"
      "      --channels N   new: channels per mode, or of a Standard list (default 16)\n"
      "      --base FILE    import: where every byte the input does not describe\n"
      "                     comes from (needed for CSV); without it they are zero\n"
      "  -m, --mode M       import of CSV: the mode the rows become (default: the\n"
      "                     mode each row's Comment names, else 1)\n"
      "      --allow-out-of-band  import, set: take a frequency outside the band\n"
      "  -r, --radio IDENT  check: the radio's identification (such as 03 or 09)\n"
      "  -f, --force        new, import: replace an existing OUT\n"
      "  -h, --help         show this text\n"
      "  -V, --version      show the version\n"
      "\n",
      out);
  std::fputs(band_letters(BandLettersForm::text).c_str(), out);
  std::fputs(
      "\n"
      "Exit status: 0 done (check: the file would program), 1 refused (nothing\n"
      "written), 2 wrong arguments.\n",
      out);
}

int usage_error(const std::string& what) { return ::usage_error("persedit", what); }

// File names and reasons as a terminal may show them: a control character as '?'.
int refuse(const std::string& what, const Reasons& reasons = {}) {
  std::fprintf(stderr, "persedit: %s\n", visible_file_name(what).c_str());
  for (const std::string& r : reasons) std::fprintf(stderr, "  %s\n", visible_file_name(r).c_str());
  return 1;
}

std::optional<int> count_option(const char* text, int low, int high) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<int> band_option(const char* text) {
  if (std::strlen(text) != 1) return std::nullopt;
  return band_for_letter(ascii_upper(text[0]));
}

// The whole input: standard input for "-", else a regular file (a FIFO is refused at once),
// read in pieces up to MAX_INPUT, without a UTF-8 byte-order mark that an editor put first.
bool read_input(const std::string& path, std::string& text, std::string& error) {
  UniqueFd owned;
  int fd = STDIN_FILENO;
  if (path != "-") {
    FileError why;
    owned.reset(open_regular(path, O_RDONLY | O_CLOEXEC, why));
    if (!owned) {
      error = path + ": " + file_error_text(why);
      return false;
    }
    fd = owned.get();
  }
  std::string buffer;
  unsigned char piece[64 * 1024];
  for (;;) {
    const ReadAllResult r = read_all(fd, piece, sizeof piece);
    if (r.error != 0) {
      error = path + ": " + std::strerror(r.error);
      return false;
    }
    if (buffer.size() + r.bytes > MAX_INPUT) {
      error = path + ": longer than " + std::to_string(MAX_INPUT) + " bytes";
      return false;
    }
    buffer.append(reinterpret_cast<const char*>(piece), r.bytes);
    if (r.bytes < sizeof piece) break;
  }
  if (buffer.starts_with("\xEF\xBB\xBF")) buffer.erase(0, 3);
  text = std::move(buffer);
  return true;
}

bool looks_like_csv(const std::string& path, const std::string& text) {
  auto ends_with = [&](const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (path.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (ascii_upper(path[path.size() - n + i]) != ascii_upper(suffix[i])) return false;
    return true;
  };
  if (ends_with(".csv")) return true;
  if (ends_with(".json")) return false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c != '{';
  }
  return false;
}

// The last step of every command that writes: the check, then the file, which `held`
// keeps locked until it is replaced.
int check_and_write(const std::string& out, const PersonalityRecord& record, bool replace,
                    const HeldOutput& held) {
  if (const Reasons reasons = program_check(record, "", std::nullopt); !reasons.empty()) {
    return refuse(out + " not written: the personality would not program:", reasons);
  }
  // A stop asked for while the file is written waits until it is whole (or cleaned away).
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, s);
  sigprocmask(SIG_BLOCK, &stops, &before);
  const int e = write_personality(out, record, replace);
  if (e != 0) refuse(out + " not written: " + output_error_text(e));
  if (e == 0 && held.links > 1) {
    const unsigned long others = held.links - 1;
    std::fprintf(stderr, "persedit: note: %s is a new file now; its %lu other hard link%s still %s the old contents\n",
                 out.c_str(), others, others == 1 ? "" : "s", others == 1 ? "shows" : "show");
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return e == 0 ? 0 : 1;
}

struct Options {
  std::optional<RadioKind> type;
  std::optional<int> band;
  std::optional<int> modes, channels, mode;
  std::string base, radio;
  bool has_base = false, has_radio = false, force = false;
  ImportRules rules;
};

}  // namespace

int main(int argc, char** argv) {
  enum { OPT_MODES = 1000, OPT_CHANNELS, OPT_BASE, OPT_BAND, OPT_OUT_OF_BAND };
  static constexpr option LONG_OPTIONS[] = {
      {"type", required_argument, nullptr, 't'},
      {"band", required_argument, nullptr, OPT_BAND},
      {"modes", required_argument, nullptr, OPT_MODES},
      {"channels", required_argument, nullptr, OPT_CHANNELS},
      {"base", required_argument, nullptr, OPT_BASE},
      {"allow-out-of-band", no_argument, nullptr, OPT_OUT_OF_BAND},
      {"mode", required_argument, nullptr, 'm'},
      {"radio", required_argument, nullptr, 'r'},
      {"force", no_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  Options o;
  std::vector<std::string> given;  // options given, for the command to accept or refuse
  for (int c; (c = getopt_long(argc, argv, ":t:m:r:fhV", LONG_OPTIONS, nullptr)) != -1;) {
    switch (c) {
      case 't': {
        const std::string t = optarg;
        if (t == "scan") o.type = RadioKind::scan;
        else if (t == "system") o.type = RadioKind::system;
        else if (t == "standard") o.type = RadioKind::standard;
        else return usage_error("--type takes scan, system or standard");
        given.emplace_back("--type");
        break;
      }
      case OPT_BAND:
        o.band = band_option(optarg);
        if (!o.band) return usage_error(std::string("--band takes a band letter, not ") + optarg);
        given.emplace_back("--band");
        break;
      case OPT_MODES:
        o.modes = count_option(optarg, 1, MAX_MODES);
        if (!o.modes) return usage_error("--modes takes 1 to 8");
        given.emplace_back("--modes");
        break;
      case OPT_CHANNELS:
        o.channels = count_option(optarg, 1, 255);
        if (!o.channels) return usage_error("--channels takes a number of channels");
        given.emplace_back("--channels");
        break;
      case 'm':
        o.mode = count_option(optarg, 1, MAX_MODES);
        if (!o.mode) return usage_error("--mode takes 1 to 8");
        given.emplace_back("--mode");
        break;
      case OPT_BASE:
        o.base = optarg;
        o.has_base = true;
        given.emplace_back("--base");
        break;
      case OPT_OUT_OF_BAND:
        o.rules.allow_out_of_band = true;
        given.emplace_back("--allow-out-of-band");
        break;
      case 'r':
        o.radio = optarg;
        o.has_radio = true;
        given.emplace_back("--radio");
        break;
      case 'f':
        o.force = true;
        given.emplace_back("--force");
        break;
      case 'h': usage(stdout); return 0;
      case 'V': std::printf("persedit %s\n", RVX_VERSION); return 0;
      default: return usage_error(option_problem(c, argv[optind - 1], optopt));
    }
  }
  std::vector<std::string> args(argv + optind, argv + argc);
  if (args.empty()) return usage_error("no command given (new, import, set or check)");
  const std::string command = args.front();
  args.erase(args.begin());
  auto only = [&](std::initializer_list<const char*> allowed) -> std::optional<std::string> {
    for (const std::string& g : given) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || g == a;
      if (!ok) return g + " does not go with " + command;
    }
    return std::nullopt;
  };

  if (command == "new") {
    if (const auto e = only({"--type", "--band", "--modes", "--channels", "--force"})) return usage_error(*e);
    if (!o.type || !o.band) return usage_error("new needs --type and --band");
    if (args.size() != 1) return usage_error("new takes one file name, OUT");
    const int modes = o.modes.value_or(1);
    const int channels = o.channels.value_or(16);
    if (const std::string why = new_shape_problem(*o.type, modes, channels); !why.empty()) {
      return usage_error(why);
    }
    const std::string& out = args[0];
    const HeldOutput held = hold_output(out, o.force);
    if (held.error != 0) return refuse(out + ": " + output_error_text(held.error));
    return check_and_write(out, new_personality(*o.type, *o.band, modes, channels), o.force, held);
  }

  if (command == "import") {
    if (const auto e = only({"--base", "--mode", "--force", "--allow-out-of-band"})) return usage_error(*e);
    if (args.size() != 2) return usage_error("import takes two file names, IN and OUT");
    const std::string& in = args[0];
    const std::string& out = args[1];
    const HeldOutput held = hold_output(out, o.force);
    if (held.error != 0) return refuse(out + ": " + output_error_text(held.error));
    PersonalityRecord record{};
    if (o.has_base) {
      if (const Reasons r = load_whole(o.base, record); !r.empty()) return refuse("cannot use the base: " + r[0]);
    }
    std::string text, error;
    if (!read_input(in, text, error)) return refuse("cannot read " + error);
    Reasons reasons;
    std::vector<std::string> notes;  // what the import chose, said once the file is written
    if (looks_like_csv(in, text)) {
      if (!o.has_base) return usage_error("a CSV file describes only channels: import of CSV needs --base");
      reasons = import_csv(text, record, o.mode, o.rules, &notes);
    } else {
      if (o.mode) return usage_error("--mode goes with a CSV file");
      reasons = import_json(text, record, o.rules);
    }
    if (!reasons.empty()) return refuse(out + " not written: " + in + " is refused:", reasons);
    const int status = check_and_write(out, record, o.force, held);
    if (status == 0) {
      for (const std::string& n : notes) std::fprintf(stderr, "persedit: %s\n", n.c_str());
    }
    return status;
  }

  if (command == "set") {
    if (const auto e = only({"--allow-out-of-band"})) return usage_error(*e);
    if (args.size() < 2) return usage_error("set takes a file and at least one PATH=VALUE");
    const std::string& file = args[0];
    const HeldOutput held = hold_output(file, true);
    if (held.error != 0) return refuse(file + ": " + output_error_text(held.error));
    PersonalityRecord record{};
    if (const Reasons r = load_whole(file, record); !r.empty()) return refuse("cannot read " + r[0]);
    const std::vector<std::string> assignments(args.begin() + 1, args.end());
    if (const Reasons r = set_fields(record, assignments, o.rules); !r.empty()) {
      return refuse(file + " not changed:", r);
    }
    return check_and_write(file, record, true, held);
  }

  if (command == "check") {
    if (const auto e = only({"--radio", "--band"})) return usage_error(*e);
    if (args.size() != 1) return usage_error("check takes one file name");
    const std::string& file = args[0];
    PersonalityRecord record{};
    Reasons reasons = load_whole(file, record);
    const bool loaded = reasons.empty();
    if (loaded) {
      // The programmer stamps the file after a verified write, so it opens it for update.
      if (::access(file.c_str(), W_OK) != 0) {
        reasons.push_back(text_printf("Personality cannot be opened for update: %s", std::strerror(errno)));
      }
      for (std::string& r : program_check(record, o.radio, o.band)) reasons.push_back(std::move(r));
    }
    for (const std::string& r : reasons) std::printf("%s\n", visible_file_name(r).c_str());
    // What programs all the same; it does not change the status.
    if (loaded) {
      for (const std::string& w : program_warnings(record)) std::printf("warning: %s\n", w.c_str());
    }
    if (std::fflush(stdout) != 0) return 1;
    return reasons.empty() ? 0 : 1;
  }

  return usage_error("unknown command " + command + " (new, import, set or check)");
}
