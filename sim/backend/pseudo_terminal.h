// radiosim's line: the radio's side of a serial line on a pseudo-terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "sim/radio_core.h"

struct LineOptions {
  bool pace = false;         // send at 1200 bit/s and take the host's characters no faster
  long long time_scale = 1;  // the radio's time runs this many times faster
  std::uint8_t wake = 0;     // the wake character: a new call drops an unfinished answer
};

// Makes a pseudo-terminal (raw, its other end held so that the host's close between
// sessions is no hang-up) and takes SIGINT and SIGTERM as the end of the run. `announce`
// gets the terminal's path once it is ready; false from it ends the run with status 1.
// Then serves `core` on it, one session after another, until a signal ends it (status 0);
// `written` is called when a write's answer has gone out, to keep the memory. What the
// core logs, and the warning about a host faster than the line, go to `log`.
int serve_pseudo_terminal(const LineOptions& o, RadioCore& core, std::FILE* log,
                          const std::function<bool(const std::string& path)>& announce,
                          const std::function<void()>& written);
