// progradio FILE: programs a radio from a saved personality file, verifies the write by
// reading it back, and stamps the file with the date and the radio's software revision.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/file_util.h"
#include "link/show_config.h"
#include "progradio/run.h"
#include "screen/window.h"

namespace {

std::atomic<bool> stop_flag{false};

void on_interrupt(int) { stop_flag.store(true); }

void usage(std::FILE* out) {
  std::fputs(
      "usage: progradio FILE\n"
      "Programs the radio on the serial port from the personality FILE, reads it back to\n"
      "verify it and records the date of programming in FILE.\n"
      "\n"
      "The port is COM1 unless the settings file RVXCNV.OVR (beside the program, else in\n"
      "~/.config/rvx or /etc/rvx) selects COM2. COM1 is the device named by RVX_COM1\n"
      "(default /dev/ttyS0), COM2 by RVX_COM2 (/dev/ttyS1).\n"
      "Ctrl+C stops the run at the next safe point.\n"
      "\n"
      "  --show-config  say which settings file and device it would use, and stop\n"
      "  --help         show this text\n"
      "  --version      show the version\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    usage(stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--show-config") == 0)
    return show_config(stdout, SettingsRule::progradio, program_directory());
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("progradio %s\n", RVX_VERSION);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '\0') {
    usage(stderr);
    return 2;
  }

  ProgramRun run;
  run.personality_path = argv[1];
  run.program_dir = program_directory();
  run.stop = &stop_flag;
  ui_set_interrupt_handler(on_interrupt);
  return progradio_run(run);
}
