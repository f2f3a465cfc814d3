// radioimage's commands: read, write, verify, show, diff, ports, log. Each gets its
// options and its streams, so tests run them on the in-memory line with the radio's core.
#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "image/layout.h"
#include "link/port.h"

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct CommandOptions {
  std::string command;
  std::vector<std::string> args;
  std::string port;         // --port DEVICE
  std::string device;       // the device the settings chose; empty: --port
  bool force = false;       // --force
  bool yes = false;         // --yes
  bool json = false;        // --json
  std::optional<Layout> layout;  // --layout
  std::string backup;       // --backup FILE: write reads the radio into FILE first
  std::string personality;  // --personality FILE: read saves the decoded personality
  std::string trace;        // --trace FILE: every byte on the wire into FILE
  std::string program_dir;  // where the settings file lies
  const std::atomic<bool>* stop = nullptr;  // set by a signal
  const std::atomic<int>* stop_signal = nullptr;  // which one (0 or null: not known)
  WireBytes wire;           // the wake and ready bytes the settings chose
  DeviceSource line;        // a test's device; empty: device_source of `device`
  LinkClock* clock = nullptr;  // a test's clock for the session; null: the program's
};

struct CommandIo {
  std::FILE* out = stdout;   // results
  std::FILE* err = stderr;   // messages and progress
  std::FILE* in = stdin;     // the answer to the question before a write
  bool err_is_terminal = false;  // progress as a bar
};

// Runs one command; the exit status: 0 success (equal, for verify), 1 failure (differs,
// for verify and diff), 2 usage error.
int run_command(const CommandOptions& options, CommandIo& io);

// "radioimage: " usage text.
void print_usage(std::FILE* out);
