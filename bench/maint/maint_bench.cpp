// maint's two radio sessions against `radiosim --pace`, timed against the line's own
// minimum (the characters at 1200 bit/s, as many as the simulator took and answered in the
// session, plus the pauses the sessions prescribe): a readout (one "G3" of the whole memory)
// and one accepted channel (the identity check, mark byte, block, each read back, the end
// pause).
//   maint_bench RADIOSIM SAMPLE.per
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "bench/session_log.h"
#include "link/link_events.h"
#include "link/port.h"
#include "maint/context.h"
#include "maint/write_back.h"
#include "tests/support/programmed_radio.h"

extern char** environ;

namespace {

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Quiet : LinkEvents {
  void message(const char*, int, const char*) override {}
} quiet;

double char_time() { return static_cast<double>(RADIO_BITS_PER_CHAR) / RADIO_BIT_RATE; }

struct Timing {
  double wall = 0.0, cpu = 0.0;
};

template <typename F>
Timing timed(F&& f) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = cpu_seconds();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(),
          cpu_seconds() - cpu0};
}

void report(const char* what, const Timing& t, long chars, double pauses, bool ok) {
  if (chars < 0) std::fprintf(stderr, "maint_bench: the simulator logged no end of the %s session\n", what);
  const double minimum = static_cast<double>(chars) * char_time() + pauses;
  std::printf("maint: %s %s\n", what, ok ? "done" : "FAILED");
  std::printf("maint: wall %.2f s, line minimum %.2f s (%ld characters, %.2f s of pauses)\n", t.wall,
              minimum, chars, pauses);
  std::printf("maint: wall / minimum = %.4f (target <= 1.01)\n", t.wall / minimum);
  std::printf("maint: cpu %.3f s, cpu / wall = %.3f %% (target < 1 %%)\n", t.cpu,
              100.0 * t.cpu / t.wall);
}

bool write_programmed_radio(const char* sample, const std::string& out) {
  PersonalityRecord record{};
  std::ifstream in(sample, std::ios::binary);
  in.read(reinterpret_cast<char*>(&record), sizeof record);
  if (in.gcount() != static_cast<std::streamsize>(sizeof record) || band_info(record.band) == nullptr)
    return false;
  const RadioMemory memory = programmed_memory(record);
  std::ofstream o(out, std::ios::binary);
  o.write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
  return static_cast<bool>(o);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: maint_bench RADIOSIM SAMPLE.per\n");
    return 2;
  }
  char dir_template[] = "/tmp/rvx-maint-bench-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  const std::string memory = dir + "/radio.mem";
  const std::string log = dir + "/sim.log";
  if (!write_programmed_radio(argv[2], memory)) {
    std::fprintf(stderr, "maint_bench: %s is not a personality file\n", argv[2]);
    return 1;
  }
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);  // the programming log of the bench's writes

  int out[2];
  if (::pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string a0 = argv[1], a1 = "--pace", a2 = "--memory", a3 = memory, a4 = "--type", a5 = "system",
              a6 = "--band", a7 = "U", a8 = "--log", a9 = log;
  char* sim_argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(),
                      a6.data(), a7.data(), a8.data(), a9.data(), nullptr};
  pid_t sim = -1;
  if (::posix_spawn(&sim, argv[1], &actions, nullptr, sim_argv, environ) != 0) {
    std::fprintf(stderr, "maint_bench: cannot start %s\n", argv[1]);
    return 1;
  }
  ::close(out[1]);
  std::string path;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') path += c;
  ::close(out[0]);
  auto context = std::make_unique<MaintContext>();
  context->events = &quiet;
  context->device = device_source(path);
  context->device.pace = true;  // a pseudo-terminal moves bytes at once
  Readout read = Readout::failed;
  const Timing readout = timed([&] { read = read_radio_session(*context); });
  // The session as the simulator saw it; the link's pause after the read and the pause
  // before the end command.
  const long read_chars = session_characters(log, 1);
  const double read_pauses = (RADIO_CHAR_TIMEOUT + RADIO_END_PAUSE) / 100.0;
  report("readout", readout, read_chars, read_pauses, read == Readout::ok);

  bool written = false;
  if (read == Readout::ok) {
    // A squelch change of mode 1, channel 3: its mark byte, then the block's 10 bytes.
    LevelSet w = context->model.working_levels[static_cast<std::size_t>(level_index(1, 3))];
    w.squelch = static_cast<std::uint8_t>(w.squelch + 1);
    const Timing accept = timed([&] {
      written = write_channel_session(*context, 1, 3, w) == WriteOutcome::written;
    });
    const long chars = session_characters(log, 2);
    const double pauses = (LEVEL_WRITE_PAUSE + RADIO_BLOCK_PAUSE + LEVEL_WRITE_PAUSE) / 100.0;
    std::printf("\n");
    report("one accepted channel", accept, chars, pauses, written);
  }
  ::kill(sim, SIGTERM);
  ::waitpid(sim, nullptr, 0);
  std::remove(memory.c_str());
  std::remove(log.c_str());
  std::remove((dir + "/rvx/programming.log").c_str());
  ::rmdir((dir + "/rvx").c_str());
  ::rmdir(dir.c_str());
  return read == Readout::ok && written ? 0 : 1;
}
