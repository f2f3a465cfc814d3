// radioimage COMMAND: reads a radio's memory into an image file, writes an image back,
// verifies a radio against a file, shows and compares image files, lists serial ports and
// prints the programming log. No screen: results on standard output, messages and
// progress on standard error.
#include <getopt.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_util.h"
#include "platform/folders.h"
#include "common/settings.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "common/usage.h"
#include "link/radio_protocol.h"
#include "link/show_config.h"
#include "radioimage/commands.h"

namespace {

// SIGINT, SIGTERM, SIGHUP and the other stop signals (SIGUSR1, SIGALRM, ...) stop a transfer
// at the next block; the session still ends with "G9". No SA_RESTART, so the question
// before a write is not waited out either.
void catch_signals() {
  ignore_broken_pipe();
  catch_interrupt(note_stop_request);
  catch_stop_signals(note_stop_request);
}

}  // namespace

int main(int argc, char** argv) {
  CommandOptions o;
  enum { OPT_PORT = 1, OPT_FORCE, OPT_YES, OPT_JSON, OPT_LAYOUT, OPT_BACKUP, OPT_TRACE, OPT_WAKE,
         OPT_READY, OPT_SHOW_CONFIG, OPT_PERSONALITY };
  std::string wake, ready;
  bool show = false;
  static const option longopts[] = {
      {"port", required_argument, nullptr, OPT_PORT},
      {"force", no_argument, nullptr, OPT_FORCE},
      {"yes", no_argument, nullptr, OPT_YES},
      {"json", no_argument, nullptr, OPT_JSON},
      {"layout", required_argument, nullptr, OPT_LAYOUT},
      {"backup", required_argument, nullptr, OPT_BACKUP},
      {"personality", required_argument, nullptr, OPT_PERSONALITY},
      {"trace", required_argument, nullptr, OPT_TRACE},
      {"wake", required_argument, nullptr, OPT_WAKE},
      {"ready", required_argument, nullptr, OPT_READY},
      {"show-config", no_argument, nullptr, OPT_SHOW_CONFIG},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":hV", longopts, nullptr)) != -1) {
    switch (c) {
      case OPT_PORT:
        if (optarg[0] == '\0') return usage_error("radioimage", "--port needs a device");
        o.port = optarg;
        break;
      case OPT_FORCE: o.force = true; break;
      case OPT_YES: o.yes = true; break;
      case OPT_JSON: o.json = true; break;
      case OPT_LAYOUT:
        if (std::strcmp(optarg, "standard") == 0) o.layout = Layout::standard;
        else if (std::strcmp(optarg, "scan-system") == 0) o.layout = Layout::scan_system;
        else
          return usage_error("radioimage",
                             std::string("--layout is standard or scan-system, not '") + optarg + "'");
        break;
      case OPT_BACKUP:
        if (optarg[0] == '\0') return usage_error("radioimage", "--backup needs a file name");
        o.backup = optarg;
        break;
      case OPT_PERSONALITY:
        if (optarg[0] == '\0') return usage_error("radioimage", "--personality needs a file name");
        o.personality = optarg;
        break;
      case OPT_TRACE:
        if (optarg[0] == '\0') return usage_error("radioimage", "--trace needs a file name");
        o.trace = optarg;
        break;
      case OPT_WAKE:
      case OPT_READY:
        // Given but empty is a bad value, not the default.
        if (optarg[0] == '\0')
          return usage_error("radioimage", std::string(c == OPT_WAKE ? "--wake" : "--ready") +
                                               " needs a hexadecimal byte");
        (c == OPT_WAKE ? wake : ready) = optarg;
        break;
      case OPT_SHOW_CONFIG: show = true; break;
      case 'h': print_usage(stdout); return EXIT_OK;
      case 'V': std::printf("radioimage %s\n", RVX_VERSION); return EXIT_OK;
      default: return usage_error("radioimage", option_problem(c, argv[optind - 1], optopt));
    }
  }
  if (optind < argc) o.command = argv[optind++];
  for (; optind < argc; ++optind) o.args.emplace_back(argv[optind]);
  if (show && !o.command.empty())
    return usage_error("radioimage", "--show-config takes no command: " + o.command);
  // The settings in force: options, then the environment, rvx.conf, RVXCNV.OVR, defaults
  // (the settings file read as progradio reads it).
  RadioSettings settings;
  SettingFrom failed = SettingFrom::built_in;
  if (std::string error; !resolve_radio_settings(SettingsRule::progradio, program_directory(),
                                                 {o.port, wake, ready}, settings, error, &failed)) {
    if (failed == SettingFrom::option) return usage_error("radioimage", error);
    std::fprintf(stderr, "radioimage: %s\n", error.c_str());
    return EXIT_USAGE;
  }
  if (show) return show_config(stdout, SettingsRule::progradio, settings, program_directory());
  o.device = settings.device;
  o.wire = {settings.wake, settings.ready};
  o.program_dir = program_directory();
  o.stop = &stop_request().asked;
  o.stop_signal = &stop_request().signal;
  catch_signals();

  CommandIo io;
  io.err_is_terminal = is_terminal(stderr);
  return run_command(o, io);
}
