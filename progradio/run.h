// The programming run: load and check the personality, prepare the radio, check that radio
// and personality belong together, build, write, verify, stamp the file, end the session.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <string>

struct ProgramRun {
  std::string personality_path;
  std::string program_dir;  // where the settings file lies
  // Local time at the start of building; the real clock unless a test sets it.
  std::function<std::tm()> local_time;
  // Set (from the interrupt handler) to stop the run at the next safe point.
  const std::atomic<bool>* stop = nullptr;
};

// Exit statuses besides the screen's own (1 after a normal end, programmed or not).
inline constexpr int EXIT_NO_PERSONALITY = 2;
inline constexpr int EXIT_NO_TERMINAL = 3;

// Runs the whole sequence on the screen and the port. The screen is started and stopped
// here; the port is held only between the prepare step and the end of the session.
int progradio_run(const ProgramRun& run);
