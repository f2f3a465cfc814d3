// progradio's command line: one table of options, parsed with getopt_long.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "progradio/radio_steps.h"

struct ProgradioOptions {
  std::string personality_path;
  bool batch = false;   // line mode even on a terminal
  Answer answer = Answer::ask;
  std::string port;     // serial device chosen on the command line, empty for the default
  // Every device given (--port repeated, --ports DEV,DEV,...), in order; more than one is
  // a fleet run: every radio programmed from the one file at the same time.
  std::vector<std::string> ports;
  std::string wake;     // wake / ready bytes as hexadecimal, empty for the default
  std::string ready;
  std::string backup;   // --backup FILE: the whole radio read into FILE before writing;
                        // in a fleet run a directory, one new file per radio
  std::string trace;    // --trace FILE: every byte on the wire into FILE; in a fleet run one
                        // file per port (fleet_trace_path)
  std::string sheet;    // --sheet FILE: per-radio changes, a row per port (fleet runs)
  std::string out;      // --out DIR: each radio's own stamped personality (with --sheet)
  bool show_config = false;  // say which settings file and device would be used, and stop

  bool fleet() const { return ports.size() > 1; }
};

// Parses the command line into `options`. Returns -1 when the run should go on; otherwise
// the exit status, after writing --help or --version to `out` (0) or a usage error to `err`
// (2).
int parse_progradio_options(int argc, char** argv, ProgradioOptions& options, std::FILE* out,
                            std::FILE* err);
