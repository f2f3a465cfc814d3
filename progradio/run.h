// The programming run: load and check the personality, prepare the radio, check that radio
// and personality belong together, build, write, verify, stamp the file, end the session.
#pragma once

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "link/port.h"
#include "link/port_trace.h"
#include "progradio/options.h"
#include "progradio/radio_steps.h"

struct ProgramRun {
  std::string personality_path;
  std::string program_dir;  // where the settings file lies
  // Line mode: no screen; progress and messages as lines on `err`, the questions answered
  // by `answer` (Answer::ask refuses them).
  bool line_mode = false;
  Answer answer = Answer::ask;
  // Local time at the start of building; the real clock unless a test sets it.
  std::function<std::tm()> local_time;
  // Set (from a signal handler) to stop the run at the next safe point; `stop_signal` says
  // which signal asked (SIGINT, SIGTERM, SIGUSR1, ...), 0 or null when not known.
  const std::atomic<bool>* stop = nullptr;
  const std::atomic<int>* stop_signal = nullptr;
  // Where the result line goes once the screen is closed: `out` after a verified, stamped
  // run, `err` otherwise.
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // Where the radio's memory is saved, read whole before anything is written; empty for
  // no backup. A new file: an existing one is never replaced.
  std::string backup_path;
  // The port's device (device_source of the device the settings chose) and the wake and
  // ready bytes of its radio; a fleet's radios take each its own device and these bytes.
  DeviceSource device;
  WireBytes wire;
  // The clock of every session's time-outs and pauses and of a fleet's times (null: the
  // program's, system_link_clock()); a test's fake clock.
  LinkClock* clock = nullptr;
  // Where every byte on the wire is traced; empty for no trace. Opened before any port: a
  // file that cannot be used stops the run at once (EXIT_NO_PERSONALITY, as a usage error).
  std::string trace_path;
};

// Exit statuses.
inline constexpr int EXIT_PROGRAMMED = 0;      // programmed, verified and stamped
inline constexpr int EXIT_NOT_PROGRAMMED = 1;  // every failure, refusal, N answer or stop
inline constexpr int EXIT_NO_PERSONALITY = 2;  // FILE does not exist (also: usage errors)
inline constexpr int EXIT_NO_TERMINAL = 3;     // the screen could not be started

// The exit status a single run's outcome ends with.
int progradio_exit_status(const RadioOutcome& outcome);

// Opens the trace of a run (progradio's, `path` as given) before any port: nullptr and the
// reason on `err` ("progradio: --trace: PATH: why") when it cannot be used.
std::unique_ptr<PortTrace> open_trace(std::FILE* err, const std::string& path);
// Closes a trace; a trace that could not be written whole is a warning on `err`, never a
// failure of the run.
void finish_trace(std::FILE* err, PortTrace* trace);

// For a device the user may not open: the group whose members may (dialout on Debian) and
// how to join it, as a line on `err`; nothing when its group may not open it either.
void print_group_hint(std::FILE* err, const std::string& port);

// Runs the whole sequence on the screen (or in line mode) and the port. The screen is
// started and stopped here; the port is held only between the prepare step and the end of
// the session.
int progradio_run(const ProgramRun& run);
