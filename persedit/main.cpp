// persedit: makes and changes personality files without the radio: a new one, one read
// from the JSON form or from CHIRP's CSV, named fields set, and the programmer's check.
#include <getopt.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/band_letters.h"
#include "common/personality.h"
#include "platform/stop_signals.h"
#include "common/text.h"
#include "common/usage.h"
#include "image/tables.h"
#include "persedit/commands.h"
#include "persedit/editor.h"
#include "exchange/import.h"
#include "screen/window.h"

namespace {

// Prints the help in three pieces, because the table of band letters is built at run time by
// band_letters and has to sit between the two fixed texts. The defaults, limits and exit statuses
// written out here repeat values that main and edit apply (1 mode, 16 channels, 1 to 8 modes, 128
// plus the signal), so a change there needs the same change in this text.
void usage(std::FILE* out) {
  std::fputs(
      "Usage: persedit new --type scan|system|standard --band LETTER [--modes N]\n"
      "                    [--channels N] [--force] OUT\n"
      "       persedit import IN OUT [--base FILE] [--mode M] [--allow-out-of-band]\n"
      "                    [--force]\n"
      "       persedit set FILE [--allow-out-of-band] PATH=VALUE...\n"
      "       persedit check FILE [--radio IDENT] [--band LETTER]\n"
      "       persedit edit FILE\n"
      "       persedit edit --new --type T --band LETTER [--modes N] [--channels N] FILE\n"
      "Makes and changes personality files. new writes an empty personality that\n"
      "programs. import reads IN (- is standard input) as the JSON that\n"
      "persprint --format json writes, as CHIRP's CSV (a name ending in .csv, or\n"
      "by its first character), or as a radio's image (2048 bytes, as radioimage\n"
      "read saves it): the personality that programs it, for cloning a radio. set\n"
      "changes fields named by their JSON path\n"
      "(serial=803ZXP2290, radio_text[0]=TEXT, channel[2.1].name=YARD). check runs\n"
      "the programmer's check, one reason a line. edit opens the full-screen editor on\n"
      "the file (with --new on a new one): the channels of each mode as a table, each\n"
      "channel's form, the radio and its signalling; F2 saves, F10 or Esc leaves. A\n"
      "file is written only when it passes that check, and an existing OUT is\n"
      "replaced only with --force.\n"
      "\n"
      "  -t, --type T       new: scan, system or standard\n"
      "      --band L       new: the band letter (G H P R S T U V W X Z, below);\n"
      "                     check: the radio's band letter, compared with the file's\n"
      "      --modes N      new: number of modes (Scan and System radios; default 1)\n"
      "      --channels N   new: channels per mode, or of a Standard list (default 16)\n"
      "      --base FILE    import: where every byte the input does not describe\n"
      "                     comes from (needed for CSV; for an image the serial,\n"
      "                     radio text and what the radio does not keep); without\n"
      "                     it they are zero\n"
      "  -m, --mode M       import of CSV: the mode the rows become (default: the\n"
      "                     mode each row's Comment names, else 1)\n"
      "      --allow-out-of-band  import, set: take a frequency outside the band\n"
      "  -r, --radio IDENT  check: the radio's identification (such as 03 or 09)\n"
      "  -f, --force        new, import: replace an existing OUT\n"
      "      --new          edit: a new file of --type and --band\n"
      "  -h, --help         show this text\n"
      "  -V, --version      show the version\n"
      "\n",
      out);
  std::fputs(band_letters(BandLettersForm::text).c_str(), out);
  std::fputs(
      "\n"
      "Exit status: 0 done (check: the file would program), 1 refused (nothing\n"
      "written), 2 wrong arguments, 3 edit: the terminal cannot show the editor;\n"
      "128 + the signal's number when a signal ended the editor (the file is as it\n"
      "was last saved).\n",
      out);
}

// The leading :: is needed: inside this namespace the plain name finds this one-argument function
// first and the lookup stops there, so the shared two-argument one would not be found.
int usage_error(const std::string& what) { return ::usage_error("persedit", what); }

// File names and reasons as a terminal may show them: a control character as '?'.
int refuse(const std::string& what, const Reasons& reasons = {}) {
  // The status is returned rather than passed to exit, so a caller can write return refuse(...)
  // and have 1, the status for a refusal, become the program's own.
  std::fprintf(stderr, "persedit: %s\n", visible_file_name(what).c_str());
  for (const std::string& r : reasons) std::fprintf(stderr, "  %s\n", visible_file_name(r).c_str());
  return 1;
}

// Reads the whole of `text` as a decimal number within low..high, or gives nothing. strtol leaves
// errno alone on success, so it is cleared first to make an overflow show. With 1..8, "8" gives 8;
// "8x" stops at the x, "" moves `end` nowhere and "9" is out of range, so all three give nothing.
// The range test comes before the cast, which therefore loses no digits.
std::optional<int> count_option(const char* text, int low, int high) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return std::nullopt;
  return static_cast<int>(v);
}

// Takes exactly one character, in either case: "g" is looked up as G, while "" and "GH" are turned
// down before the lookup. An empty result makes main refuse the option.
std::optional<int> band_option(const char* text) {
  if (std::strlen(text) != 1) return std::nullopt;
  return band_for_letter(ascii_upper(text[0]));
}

// SIGTERM, SIGHUP and the other stop signals end a wait for a key as Ctrl+C does.
void take_terminate_signals() { catch_stop_signals(note_stop_request_and_interrupt); }

// The editor on `session`; its exit status.
int edit(EditSession& session) {
  ignore_broken_pipe();
  ui_set_interrupt_handler(note_stop_request);
  // The editor gets the address of the same flag that is read again below once it returns. The
  // stop signals are handed over as a callback instead of being caught here, so taking them over
  // is left to the moment the editor calls it.
  const int status = edit_run(session, EditorOptions{.stop = &stop_request().asked, .on_screen_started = take_terminate_signals});
  // Tested before the stop flag, so a screen that could not start keeps its own exit status even
  // if a stop was asked for as well.
  if (status == EDIT_EXIT_SCREEN) {
    std::fputs("persedit: cannot start the editor's screen on this terminal (see the message above)\n", stderr);
    return status;
  }
  if (stop_request().asked.load()) {
    // A stop may carry no signal number, in which case 0 is read here and it counts as SIGINT. The
    // status follows the shell's custom of 128 plus the signal: SIGTERM (15) gives 143, SIGINT (2)
    // gives 130.
    const int asked_by = stop_request().signal.load();
    const int sig = asked_by != 0 ? asked_by : SIGINT;
    std::fprintf(stderr, "persedit: stopped by %s; %s is as it was last saved\n", stop_signal_name(sig).c_str(),
                 visible_file_name(session.path()).c_str());
    return 128 + sig;
  }
  return status;
}

// What persedit says when another program holds the file it is to change, before it waits for
// it: an editor holds its file for as long as it is open.
void say_waiting(const std::string& path) {
  // Passed as a callback to the commands that may have to wait for a file. It writes to stderr,
  // which keeps stdout for results, and the whole-number division drops any part of a second.
  std::fprintf(stderr, "persedit: %s is held by another program (an editor holds its file while it is open); waiting up to %d seconds for it ...\n",
               visible_file_name(path).c_str(), FILE_LOCK_WAIT_MS / 1000);
}

// What a command did, said as the command line says it.
int report(const CommandResult& result) {
  // Turns a result into an exit status: a bad request becomes a usage error, anything else that is
  // not done becomes a refusal with its reasons and status 1. Notes are printed for a finished
  // command alone, and leave its status at 0.
  if (result.status == COMMAND_BAD_REQUEST) return usage_error(result.message);
  if (result.status != COMMAND_DONE) return refuse(result.message, result.reasons);
  for (const std::string& n : result.notes) std::fprintf(stderr, "persedit: %s\n", n.c_str());
  return 0;
}

// The values gathered from the command line before the command is known. An empty optional means
// the option was not given, which lets new and edit --new insist on a type and band and fill in
// their own defaults. `base` is a plain string, so has_base records whether it was given.
struct Options {
  std::optional<RadioKind> type;
  std::optional<int> band;
  std::optional<int> modes, channels, mode;
  std::string base, radio;
  bool has_base = false, has_radio = false, force = false, make_new = false;
  ImportRules rules;
};

}  // namespace

int main(int argc, char** argv) {
  // Numbers for options that have no short letter. Starting at 1000 keeps them clear of every
  // character code, so they cannot clash with 't' or 'm' in the switch.
  enum { OPT_MODES = 1000, OPT_CHANNELS, OPT_BASE, OPT_BAND, OPT_OUT_OF_BAND, OPT_NEW };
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
      {"new", no_argument, nullptr, OPT_NEW},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // Silences getopt's own messages so that option_problem can word them. The colon that opens the
  // short option string below makes a missing argument come back as ':' instead of '?', and both
  // end in the default case.
  opterr = 0;
  Options o;
  std::vector<std::string> given;  // options given, for the command to accept or refuse
  // Options are handled in the order given, and the first bad one ends the program, as do -h and
  // -V: with -h before a wrong --modes, the help is shown and the wrong value is never looked at.
  for (int c; (c = getopt_long(argc, argv, ":t:m:r:fhV", LONG_OPTIONS, nullptr)) != -1;) {
    switch (c) {
      case 't': {
        const std::string t = optarg;
        if (t == "scan") o.type = RadioKind::scan;
        else if (t == "system") o.type = RadioKind::system;
        else if (t == "standard") o.type = RadioKind::standard;
        else return usage_error("--type takes scan, system or standard");
        // The long name is stored even when -t was typed, so the check for the command has one
        // spelling to compare.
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
        // This bounds the number by itself; whether it suits the radio type and the number of
        // modes is settled later by new_shape_problem, when all three are known.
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
      case OPT_NEW:
        o.make_new = true;
        given.emplace_back("--new");
        break;
      case 'f':
        o.force = true;
        given.emplace_back("--force");
        break;
      case 'h': usage(stdout); return 0;
      case 'V': std::printf("persedit %s\n", RVX_VERSION); return 0;
      // getopt_long has already stepped past an unknown long option, so the word to quote is at
      // optind - 1; for a short option the letter is in optopt.
      default: return usage_error(option_problem(c, argv[optind - 1], optopt));
    }
  }
  // What getopt_long left over: the command first, then its operands. Once the command is taken
  // off the front, args[0] is the first file name.
  std::vector<std::string> args(argv + optind, argv + argc);
  if (args.empty()) return usage_error("no command given (new, import, set, check or edit)");
  const std::string command = args.front();
  args.erase(args.begin());
  // Returns a complaint about the first given option that is not in `allowed`, or nothing if all
  // fit. For set, which allows --allow-out-of-band, a given --type yields "--type does not go with
  // set". An empty list refuses every option.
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
    // An empty string means the shape is possible. Asking before command_new runs makes an
    // impossible one a usage error, before any file is involved.
    if (const std::string why = new_shape_problem(*o.type, modes, channels); !why.empty()) {
      return usage_error(why);
    }
    return report(command_new(args[0], *o.type, *o.band, modes, channels, o.force, say_waiting));
  }

  if (command == "import") {
    if (const auto e = only({"--base", "--mode", "--force", "--allow-out-of-band"})) return usage_error(*e);
    if (args.size() != 2) return usage_error("import takes two file names, IN and OUT");
    // The mode is passed on as an optional with no default filled in, so the import can still tell
    // that none was asked for; `base` likewise stays empty unless --base was given.
    ImportRequest request{.in = args[0], .out = args[1], .base = std::nullopt, .mode = o.mode,
                          .rules = o.rules, .force = o.force, .waiting = say_waiting};
    if (o.has_base) request.base = o.base;
    return report(command_import(request));
  }

  if (command == "set") {
    if (const auto e = only({"--allow-out-of-band"})) return usage_error(*e);
    if (args.size() < 2) return usage_error("set takes a file and at least one PATH=VALUE");
    // Everything after the file name is an assignment, kept in command line order. The size test
    // above guarantees at least one.
    const std::vector<std::string> assignments(args.begin() + 1, args.end());
    return report(command_set(args[0], assignments, o.rules, say_waiting));
  }

  if (command == "check") {
    if (const auto e = only({"--radio", "--band"})) return usage_error(*e);
    if (args.size() != 1) return usage_error("check takes one file name");
    const CheckResult checked = command_check(args[0], o.radio, o.band);
    // The reasons are this command's result, so they go to stdout, unlike those of a refusal.
    // Warnings are printed too but do not change the exit status.
    for (const std::string& r : checked.reasons) std::printf("%s\n", visible_file_name(r).c_str());
    for (const std::string& w : checked.warnings) std::printf("warning: %s\n", w.c_str());
    // Output is buffered, so a failed write, for example to a full disk, may not show until the
    // flush. Status 0 would then vouch for a report that was never fully delivered.
    if (std::fflush(stdout) != 0) return 1;
    return checked.reasons.empty() ? 0 : 1;
  }

  if (command == "edit") {
    if (args.size() != 1) return usage_error("edit takes one file name");
    EditSession session;
    CommandResult opened;
    // The two ways in allow different options, so each checks its own list before opening. Both
    // leave their outcome in `opened`, and the editor starts only if that says done.
    if (o.make_new) {
      if (const auto e = only({"--new", "--type", "--band", "--modes", "--channels"})) return usage_error(*e);
      if (!o.type || !o.band) return usage_error("edit --new needs --type and --band");
      const int modes = o.modes.value_or(1);
      const int channels = o.channels.value_or(16);
      if (const std::string why = new_shape_problem(*o.type, modes, channels); !why.empty()) return usage_error(why);
      opened = session.open_new(args[0], *o.type, *o.band, modes, channels);
    } else {
      // --new itself was not given on this path, so the empty list turns down whatever was, as in
      // "--type does not go with edit (without --new)".
      if (const auto e = only({})) return usage_error(*e + " (without --new)");
      opened = session.open(args[0], say_waiting);
    }
    if (opened.status != COMMAND_DONE) return report(opened);
    return edit(session);
  }

  // Each branch above returns, so this is reached only by a word that matches none of the five
  // commands.
  return usage_error("unknown command " + command + " (new, import, set, check or edit)");
}
