// The steps of a crash and the lines they write: plain C++, the same on every system.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/crash_signals.h"
#include "detail/shared.h"

namespace {

// A few steps at each stage; every piece registers one function.
constexpr int STAGES = 3;
constexpr int STEPS_PER_STAGE = 4;
// Static storage starts every slot as null, which means free. A filled slot is never cleared, so
// the handler can read the table without a lock.
std::atomic<void (*)(int)> g_steps[STAGES][STEPS_PER_STAGE];

}  // namespace

void on_crash(CrashStep when, void (*step)(int sig)) {
  if (step == nullptr) return;
  // Runs on every call, not only the first, because the alternate stack belongs to the calling
  // thread.
  crash_signal_stack_for_this_thread();
  (void)add_crash_step(when, step);
  static std::once_flag installed;
  // Comes after the step is stored, so a crash right after installation already finds it.
  std::call_once(installed, install_crash_handlers);
}

bool add_crash_step(CrashStep when, void (*step)(int sig)) {
  auto& stage = g_steps[static_cast<int>(when)];
  for (auto& slot : stage)
    if (slot.load() == step) return true;
  for (auto& slot : stage) {
    void (*empty)(int) = nullptr;
    // A failed exchange loads the slot's current value into `empty`, so the second test catches
    // another thread that has just registered the same function.
    if (slot.compare_exchange_strong(empty, step) || empty == step) return true;
  }
  return false;
}

std::span<const int> crash_signals() { return crash_signal_table().numbers; }

bool is_crash_signal(int sig) {
  const std::span<const int> all = crash_signal_table().numbers;
  return std::find(all.begin(), all.end(), sig) != all.end();
}

const char* crash_signal_name(int sig) {
  const CrashSignalTable table = crash_signal_table();
  for (std::size_t i = 0; i < table.numbers.size() && i < table.names.size(); ++i)
    if (table.numbers[i] == sig) return table.names[i];
  return "a crash signal";
}

// Stages run in the order of CrashStep's values, since each value is the row index.
void run_crash_steps(int sig) {
  for (auto& stage : g_steps)
    for (auto& slot : stage)
      if (void (*step)(int) = slot.load()) step(sig);
}

CrashLine& CrashLine::add(const char* text, std::size_t length) {
  // One byte stays reserved for the NUL, so size_ stops at 319 and the subtraction cannot wrap.
  const std::size_t room = sizeof text_ - 1 - size_;
  const std::size_t n = std::min(length, room);
  std::memcpy(text_ + size_, text, n);
  size_ += n;
  text_[size_] = '\0';
  return *this;
}

CrashLine& CrashLine::add(const char* text) { return add(text, std::strlen(text)); }

CrashLine& CrashLine::add(long number) {
  char digits[24];
  std::size_t n = 0;
  const bool negative = number < 0;
  // Negating as unsigned keeps the most negative long from overflowing.
  unsigned long v = negative ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  do {
    // Digits fill from the end: -45 puts '5' at 23, '4' at 22 and '-' at 21, so n is 3.
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < sizeof digits - 1);
  if (negative) digits[sizeof digits - 1 - n++] = '-';
  return add(digits + sizeof digits - n, n);
}

void CrashLine::write_to(int fd) {
  add("\n");
  // The deadline is one second away, so a blocked descriptor cannot hold up the crash for long.
  crash_write_all(fd, text_, size_, crash_now_ns() + 1'000'000'000LL);
}
