// maint: the technician's program. Behind a warning screen that is also its main menu it
// reads the radio and lets the technician change each channel's power, modulation and
// squelch levels, and writes each change back.
#include <getopt.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/file_util.h"
#include "platform/folders.h"
#include "common/settings.h"
#include "platform/stop_signals.h"
#include "platform/system_names.h"
#include "common/search_path.h"
#include "common/usage.h"
#include "link/device.h"
#include "link/port_trace.h"
#include "link/radio_protocol.h"
#include "common/radio_wire.h"
#include "link/show_config.h"
#include "maint/main_menu.h"
#include "screen/window.h"

namespace {

// SIGTERM, SIGHUP and the other stop signals (SIGUSR1, SIGALRM, ...) are taken as Ctrl+C
// is: noted, and the wait for a key (if any) ended through the screen's own Ctrl+C path.
void take_terminate_signals() { catch_stop_signals(note_stop_request_and_interrupt); }

// Builds the help from fixed text and from values other modules supply (the state folder, the
// settings help, the stop signals), so the order of the calls is the order of the text.
void usage(std::FILE* out) {
  std::fputs(
      "usage: maint [--port DEVICE] [--wake HEX] [--ready HEX] [--trace FILE]\n"
      "The technician's program: reads the radio on the serial port and changes each\n"
      "channel's transmit power, modulation and squelch levels (F1 Reconf on the main\n"
      "menu), or sets its tracking data by calibration (F2) or directly (F6); F10 or Esc\n"
      "ends it. Help texts are read from HELP beside the program, else from the installed\n"
      "share/rvx/help. Before a calibration writes the radio, its memory as read is saved\n",
      out);
  std::fprintf(out, "in %s.\n\n", user_state_folder_text(CONFIG_SUBDIRECTORY).c_str());
  std::fputs(settings_help().c_str(), out);
  std::fprintf(out,
               "%s end the program after the radio command in progress;\n"
               "it then says whether the channel on the screen was written.%s\n",
               stop_requests_text(), broken_pipe_text());
  std::fputs(
      "\n"
      "      --port DEVICE  use this serial device, whatever the settings say\n"
      "      --wake HEX     the byte that wakes the radio (default 05)\n"
      "      --ready HEX    the byte the radio answers when ready (default 06)\n"
      "      --trace FILE   write every byte sent and received, with its time and step, to\n"
      "                     FILE\n"
      "      --show-config  say which settings, device, bytes and help texts it would use\n"
      "  -h, --help         show this text\n"
      "  -V, --version      show the version\n"
      "\n"
      "Exit status: 0 after F10 or Esc on the main menu; 1 when the screen cannot be set\n"
      "up; 2 for a wrong option; 252 when the radio's band split is not programmed;\n"
      "128 + the signal's number when a signal ended it.\n",
      out);
}

}  // namespace

// Options, settings and the trace file are settled in that order before maint_run() takes the
// screen, so their errors print on a plain terminal. After it returns, the trace is finished first
// and the exit status is chosen last.
int main(int argc, char** argv) {
  static const option options[] = {
      {"port", required_argument, nullptr, 'p'},
      {"show-config", no_argument, nullptr, 'S'},
      {"wake", required_argument, nullptr, 'w'},
      {"ready", required_argument, nullptr, 'r'},
      {"trace", required_argument, nullptr, 't'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // Silences getopt's own messages; a bad option is reported through usage_error() instead.
  opterr = 0;
  int c;
  bool show = false;
  std::string port, wake, ready, trace_path;
  // The leading '+' ends the scan at the first word that is not an option: in "maint x --port D"
  // the --port is not read and optind stays at x. The ':' after it makes a missing argument come
  // back as ':' instead of '?'.
  while ((c = getopt_long(argc, argv, "+:hV", options, nullptr)) != -1) {
    switch (c) {
      // Noted here and acted on after the loop, because options further along the line can still
      // change what is to be shown.
      case 'S':
        show = true;
        break;
      case 'w':
      case 'r':
        // Given but empty is a bad value, not the default.
        if (optarg[0] == '\0')
          return usage_error("maint", std::string(c == 'w' ? "--wake" : "--ready") + " needs a hexadecimal byte");
        (c == 'w' ? wake : ready) = optarg;
        break;
      case 't':
        if (optarg[0] == '\0') return usage_error("maint", "--trace needs a file name");
        trace_path = optarg;
        break;
      case 'p':
        if (optarg == nullptr || optarg[0] == '\0') return usage_error("maint", "--port needs a device");
        port = optarg;
        break;
      // Help and version end the program during the scan, so options after them are not checked,
      // while a bad option before them is refused first.
      case 'h':
        usage(stdout);
        return MAINT_EXIT_OK;
      case 'V':
        std::printf("maint %s\n", RVX_VERSION);
        return MAINT_EXIT_OK;
      // Both an unknown option ('?') and a missing argument (':') arrive here.
      default: return usage_error("maint", option_problem(c, argv[optind - 1], optopt));
    }
  }
  // Left-over words are an error only together with --show-config.
  if (show && optind < argc)
    return usage_error("maint", std::string("--show-config takes no arguments: ") + argv[optind]);
  // Other arguments are ignored. The settings in force: options, then the environment,
  // rvx.conf, RVXCNV.OVR, defaults.
  RadioSettings settings;
  // Receives the source of the value that was refused, which decides below how the error is
  // reported.
  SettingFrom failed = SettingFrom::built_in;
  if (std::string error;
      !resolve_radio_settings(SettingsRule::maint, program_directory(), {port, wake, ready},
                              settings, error, &failed)) {
    // A bad value from the command line is a usage error. One from another source, such as the
    // environment or rvx.conf, gets the plain message, as the options were not at fault.
    if (failed == SettingFrom::option) return usage_error("maint", error);
    std::fprintf(stderr, "maint: %s\n", error.c_str());
    return MAINT_EXIT_USAGE;
  }
  // Returns before the trace file is created, so --show-config together with --trace leaves no
  // file behind.
  if (show) return show_config(stdout, SettingsRule::maint, settings, program_directory());

  // The trace file is opened before the screen and any port: one that cannot be written
  // stops maint at once.
  std::unique_ptr<PortTrace> trace;
  if (!trace_path.empty()) {
    std::string error;
    // A null result means failure, with the reason in error.
    trace = PortTrace::create(trace_path, "maint", error);
    if (!trace) {
      std::fprintf(stderr, "maint: --trace: %s\n", error.c_str());
      return MAINT_EXIT_USAGE;
    }
  }

  ignore_broken_pipe();
  // Declared after trace and so destroyed before it: the context holds a bare pointer to the trace
  // and does not own it.
  auto context = std::make_unique<MaintContext>();
  context->program_dir = program_directory();
  context->device = device_source(settings.device);
  context->wire = {settings.wake, settings.ready};
  context->trace = trace.get();
  // The context gets the address of the shared flag, not its value, so stop_requested() sees a
  // request that comes later.
  context->stop = &stop_request().asked;
  ui_set_interrupt_handler(note_stop_request);
  // maint_run() calls this once ui_start() has succeeded; until then these signals keep the action
  // they had.
  context->on_screen_started = take_terminate_signals;
  const int status = maint_run(*context);
  // Finished once maint_run() has returned. A trace that could not be written whole gives a
  // warning and leaves the exit status alone.
  if (trace)
    if (const std::string failure = trace->finish(); !failure.empty())
      std::fprintf(stderr, "maint: warning: the trace %s could not be written whole: %s\n",
                   trace_path.c_str(), failure.c_str());
  // A stop request overrides the status of maint_run(). A recorded signal of 0 means that no
  // signal number was noted, and it counts as SIGINT. The text is the stop report if there is one,
  // else the outcome of the latest write, else that nothing was written.
  if (stop_request().asked.load()) {
    const int asked_by = stop_request().signal.load();
    const int sig = asked_by != 0 ? asked_by : SIGINT;
    std::fprintf(stderr, "maint: stopped by %s. %s\n", stop_signal_name(sig).c_str(),
                 !context->stop_report.empty() ? context->stop_report.c_str()
                 : !context->last_write.empty() ? context->last_write.c_str()
                                                : "No channel was written.");
    // SIGINT (2) gives 130 and SIGTERM (15) gives 143, as shells report a program ended by a
    // signal.
    return 128 + sig;
  }
  return status;
}
