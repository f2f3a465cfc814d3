// A full write and verify against `radiosim --pace`, timed against the protocol's own
// minimum: the characters on a 1200 bit/s line (as many as the simulator took and answered)
// plus the pauses the protocol prescribes.
//   link_bench RADIOSIM
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/session_log.h"
#include "link/link_events.h"
#include "link/port.h"
#include "link/transfer.h"

extern char** environ;

namespace {

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);  // every thread of the process
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Quiet : LinkEvents {
  void message(const char*, int, const char*) override {}
} quiet;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: link_bench RADIOSIM\n");
    return 2;
  }
  char dir_template[] = "/tmp/rvx-link-bench-XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  std::string log = dir + "/sim.log";
  int out[2];
  if (::pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char pace[] = "--pace";
  char log_option[] = "--log";
  char* sim_argv[] = {argv[1], pace, log_option, log.data(), nullptr};
  pid_t sim = -1;
  if (::posix_spawn(&sim, argv[1], &actions, nullptr, sim_argv, environ) != 0) {
    std::fprintf(stderr, "link_bench: cannot start %s\n", argv[1]);
    return 1;
  }
  ::close(out[1]);
  std::string path;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') path += c;
  ::close(out[0]);

  std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
  std::array<std::uint8_t, RADIO_MEMORY_SIZE> readback{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 7);

  LinkError result = LinkError::not_open;
  // A pseudo-terminal moves bytes at once: the port paces its sends as on a real line.
  DeviceSource device = device_source(path);
  device.pace = true;
  SerialPort port(device, &quiet);
  if (port.open() == LinkError::none) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = cpu_seconds();
    result = write_radio(port, image.data(), 2048).error;
    if (result == LinkError::none) result = verify_radio(port, image.data(), readback.data(), 2048).error;
    const double cpu = cpu_seconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    radio_end_session(port);
    port.close();

    // On the wire: what the simulator took and answered in the session, but "G9", which
    // goes out after the timing ends. Pauses: one after each block, one after the read.
    const long session = session_characters(log, 1);
    if (session < 0) std::fprintf(stderr, "link_bench: the simulator logged no end of the session\n");
    const int chars = static_cast<int>(session) - 2;
    const double char_time = static_cast<double>(RADIO_BITS_PER_CHAR) / RADIO_BIT_RATE;
    const double pauses = 64 * RADIO_BLOCK_PAUSE / 100.0 + RADIO_CHAR_TIMEOUT / 100.0;
    const double minimum = chars * char_time + pauses;
    std::printf("link: write + verify %s\n", result == LinkError::none ? "verified" : link_error_text(result));
    std::printf("link: wall %.2f s, protocol minimum %.2f s (%d characters, %.1f s of pauses)\n",
                wall, minimum, chars, pauses);
    std::printf("link: wall / minimum = %.4f (target <= 1.02)\n", wall / minimum);
    std::printf("link: cpu %.3f s, cpu / wall = %.3f %% (target < 1 %%)\n", cpu, 100.0 * cpu / wall);
  } else {
    std::fprintf(stderr, "link_bench: cannot open %s\n", path.c_str());
  }
  ::kill(sim, SIGTERM);
  ::waitpid(sim, nullptr, 0);
  std::remove(log.c_str());
  ::rmdir(dir.c_str());
  return result == LinkError::none ? 0 : 1;
}
