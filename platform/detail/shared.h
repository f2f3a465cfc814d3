// What the parts of the platform layer that are plain C++ (platform/*.cpp) and each
// system's side (posix/, win32/) ask of each other; no program sees it.
#pragma once

#include <span>
#include <string_view>

#include "platform/crash_signals.h"
#include "platform/file_util.h"

// Each system's side: one try for the exclusive lock of open_locked, without waiting: 0
// when it is taken, EWOULDBLOCK while another holds it, else the errno of the failure.
int try_lock_exclusively(const UniqueFd& file);

// The process id in the temporary name `name` (target + TEMPORARY_MARK + id + "-" + six
// letters or digits, the id at most ten digits), or 0 when the name is not a temporary's.
unsigned long long temporary_writer(std::string_view name);

// The steps of a crash: adds `step` at its stage (once per function; false when the stage
// is full), and runs them all in their order.
bool add_crash_step(CrashStep when, void (*step)(int sig));
void run_crash_steps(int sig);

// Each system's side: installs what catches a crash (on_crash calls it once), and names its
// crash signals and their names, in the same order.
void install_crash_handlers();
struct CrashSignalTable {
  std::span<const int> numbers;
  std::span<const char* const> names;
};
CrashSignalTable crash_signal_table();
