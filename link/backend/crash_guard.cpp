#include "link/crash_guard.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/crash_signals.h"
#include "link/backend/crash_hooks.h"
#include "link/clock.h"
#include "common/radio_wire.h"

namespace {

constexpr int GUARD_SLOTS = 64;
constexpr std::size_t DEVICE_ROOM = 160;
constexpr long long MS = 1'000'000;
// Longest a send in progress may still take: a block's time on the line and the bound of
// its drain, with room to spare.
constexpr long long SEND_BOUND_NS = 4000 * MS;
constexpr long long END_SEND_BOUND_NS = 2000 * MS;

enum : int { SLOT_FREE, SLOT_FILLING, SLOT_OPEN };

struct GuardSlot {
  std::atomic<int> state{SLOT_FREE};
  int fd = -1;  // written before state becomes SLOT_OPEN
  char device[DEVICE_ROOM] = {};
  std::atomic<long> sender{0};  // the thread in a send on this port, 0 when none
  std::atomic<int> sent{0};     // "G1" blocks sent since the port opened
  std::atomic<int> base{0};     // sent when the whole-memory write in progress began
  std::atomic<int> planned{0};  // blocks of that write, 0 when none began
  bool ended = false;           // the handler's "G9" went out
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free);

// Process-wide, as the sessions the exit handler ends are: a crash signal's handler reaches only
// what lies at file scope, and it may neither lock nor call a session's clock.
GuardSlot g_guard_slots[GUARD_SLOTS];
std::atomic<bool> g_crash_begun{false};
// The radio's pause before "G9" at the program's time scale, worked out outside the
// handler; set before any port is guarded.
std::atomic<long long> g_end_pause_ns{RADIO_END_PAUSE * 10 * MS};

void sleep_until(long long deadline) {
  for (long long now = crash_now_ns(); now < deadline; now = crash_now_ns())
    crash_sleep_ns(deadline - now);
}

void build_line(CrashLine& line, const char* program, const char* device, int sig, int sent,
                int planned, bool ended) {
  line.add(program).add(" crashed (").add(crash_signal_name(sig)).add(") on ").add(device).add(": ");
  if (sent == 0 && planned == 0) {
    line.add("nothing written: the radio is unchanged.");
  } else if (planned > 0 && sent < planned) {
    line.add(static_cast<long>(sent)).add(" of ").add(static_cast<long>(planned))
        .add(" blocks sent: partial image, write it again before use.");
  } else if (planned > 0) {
    line.add("all ").add(static_cast<long>(planned)).add(" blocks sent, not verified: check it before use.");
  } else {
    line.add(static_cast<long>(sent)).add(sent == 1 ? " block" : " blocks")
        .add(" sent, not verified: check it before use.");
  }
  line.add(ended ? " \"G9\" sent." : " \"G9\" not sent: recycle the radio's power.");
}

// Crash step: every open port's session ended from the handler.
void end_radio_sessions(int) {
  g_crash_begun.store(true);
  const long self = crash_thread_id();
  const long long bound = crash_now_ns() + SEND_BOUND_NS;
  for (GuardSlot& s : g_guard_slots) {
    if (s.state.load() != SLOT_OPEN) continue;
    // A send of another thread finishes its block; one of this thread's never will.
    for (long in_send = s.sender.load(); in_send != 0 && in_send != self && crash_now_ns() < bound;
         in_send = s.sender.load())
      crash_sleep_ns(MS);
    crash_drain(s.fd, bound);
  }
  sleep_until(crash_now_ns() + g_end_pause_ns.load());
  const long long end_bound = crash_now_ns() + END_SEND_BOUND_NS;
  for (GuardSlot& s : g_guard_slots) {
    if (s.state.load() != SLOT_OPEN) continue;
    s.ended = crash_send(s.fd, "G9", 2, end_bound);
    crash_drain(s.fd, end_bound);
  }
}

// Crash step, once the terminal is back: a line per radio on standard error.
void report_radio_sessions(int sig) {
  for (GuardSlot& s : g_guard_slots) {
    if (s.state.load() != SLOT_OPEN) continue;
    const int planned = s.planned.load();
    const int sent = s.sent.load() - (planned > 0 ? s.base.load() : 0);
    CrashLine line;
    build_line(line, crash_program_name(), s.device, sig, sent, planned, s.ended);
    line.write_to(crash_error_output());
  }
}

}  // namespace

int crash_guard_open(const std::string& device, int fd) {
  if (fd < 0) return -1;
  g_end_pause_ns.store(RADIO_END_PAUSE * 10 * MS / static_cast<long long>(link_time_scale()));
  on_crash(CrashStep::end_radio_sessions, end_radio_sessions);
  on_crash(CrashStep::report, report_radio_sessions);
  for (int i = 0; i < GUARD_SLOTS; ++i) {
    GuardSlot& s = g_guard_slots[i];
    int free = SLOT_FREE;
    if (!s.state.compare_exchange_strong(free, SLOT_FILLING)) continue;
    s.fd = fd;
    const std::size_t n = std::min(device.size(), DEVICE_ROOM - 1);
    std::memcpy(s.device, device.data(), n);
    s.device[n] = '\0';
    s.sender.store(0);
    s.sent.store(0);
    s.base.store(0);
    s.planned.store(0);
    s.ended = false;
    s.state.store(SLOT_OPEN);
    return i;
  }
  return -1;
}

void crash_guard_close(int slot) {
  if (slot < 0 || slot >= GUARD_SLOTS) return;
  if (g_crash_begun.load()) crash_wait_for_the_end();
  g_guard_slots[slot].state.store(SLOT_FREE);
}

void crash_guard_write_begins(int slot, int blocks) {
  if (slot < 0 || slot >= GUARD_SLOTS) return;
  GuardSlot& s = g_guard_slots[slot];
  s.planned.store(0);  // the count of the old write is not this one's
  s.base.store(s.sent.load());
  s.planned.store(blocks);
}

void crash_guard_block_sent(int slot) {
  if (slot >= 0 && slot < GUARD_SLOTS) g_guard_slots[slot].sent.fetch_add(1);
}

CrashSendGuard::CrashSendGuard(int slot) : slot_(slot >= 0 && slot < GUARD_SLOTS ? slot : -1) {
  if (slot_ < 0) return;
  g_guard_slots[slot_].sender.store(crash_thread_id());
  // After the mark: the handler either sees this send or this thread sees the crash.
  if (g_crash_begun.load()) {
    g_guard_slots[slot_].sender.store(0);
    crash_wait_for_the_end();
  }
}

CrashSendGuard::~CrashSendGuard() {
  if (slot_ >= 0) g_guard_slots[slot_].sender.store(0);
}

std::string crash_radio_line(const char* program, const char* device, int sig, int sent,
                             int planned, bool ended) {
  CrashLine line;
  build_line(line, program, device, sig, sent, planned, ended);
  return {line.text(), line.size()};
}
