// What a bench measures a radio session against: the characters the simulator took and
// answered in it, from the line its log ends each session with ("G9: session ended; N
// characters received, M sent"), so the minimum follows what the program actually sent.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

// The characters of session `n` (counted from 1) in the log at `path`, both ways; waits up
// to 10 s for the simulator to take the end command. -1 when it never ends.
inline long session_characters(const std::string& path, int n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream log(path);
    std::string line;
    int seen = 0;
    while (std::getline(log, line)) {
      const auto at = line.find("G9: session ended; ");
      long received = 0, sent = 0;
      if (at == std::string::npos ||
          std::sscanf(line.c_str() + at, "G9: session ended; %ld characters received, %ld sent",
                      &received, &sent) != 2)
        continue;
      if (++seen == n) return received + sent;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
