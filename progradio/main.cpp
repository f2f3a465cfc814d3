// progradio FILE: programs a radio from a saved personality file, verifies the write by
// reading it back, and stamps the file with the date and the radio's software revision.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/file_util.h"
#include "common/settings.h"
#include "platform/folders.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "link/device.h"
#include "link/radio_protocol.h"
#include "link/show_config.h"
#include "progradio/fleet.h"
#include "progradio/sheet.h"
#include "progradio/options.h"
#include "progradio/run.h"
#include "screen/window.h"

namespace {

// The screen needs a terminal on both standard input and output; without one (a script, a
// pipe) the run goes in line mode. A terminal the screen cannot use (TERM=dumb, too small to
// ever fit) is the screen's to refuse, with status 3.
bool screen_terminal_usable() {
  return is_terminal(stdin) && is_terminal(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  ProgradioOptions options;
  if (const int status = parse_progradio_options(argc, argv, options, stdout, stderr); status >= 0)
    return status;

  // The settings in force: options, then the environment, rvx.conf, RVXCNV.OVR, defaults.
  RadioSettings settings;
  SettingFrom failed = SettingFrom::built_in;
  if (std::string error; !resolve_radio_settings(
          SettingsRule::progradio, program_directory(),
          {options.port, options.wake, options.ready}, settings, error, &failed)) {
    std::fprintf(stderr, "progradio: %s\n", error.c_str());
    if (failed == SettingFrom::option) std::fputs("Try 'progradio --help'.\n", stderr);
    return 2;
  }
  if (options.show_config)
    return show_config(stdout, SettingsRule::progradio, settings, program_directory());
  ProgramRun run;
  run.device = device_source(settings.device);
  run.wire = {settings.wake, settings.ready};
  run.personality_path = options.personality_path;
  run.program_dir = program_directory();
  run.line_mode = options.batch || !screen_terminal_usable();
  run.answer = options.answer;
  run.backup_path = options.backup;
  run.trace_path = options.trace;
  run.stop = &stop_request().asked;
  run.stop_signal = &stop_request().signal;
  ignore_broken_pipe();
  ui_set_interrupt_handler(note_stop_request);
  ui_set_termination_handler(note_stop_request);
  if (options.fleet()) {
    // Every port on the device given for it; the settings' own device is not one of them.
    std::vector<FleetPort> ports;
    for (const std::string& device : options.ports) ports.push_back({device, device_source(device), {}, {}});
    if (!options.sheet.empty())
      if (const int status = apply_sheet_file(run, options.sheet, options.out, ports); status >= 0) return status;
    return progradio_fleet(run, ports);
  }
  return progradio_run(run);
}
