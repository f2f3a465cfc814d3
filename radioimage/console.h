// What radioimage says on standard error while it works: messages of the radio link and of
// the program, and the progress of a long transfer, drawn as a bar on a terminal and as a
// few plain lines otherwise (a log file, a pipe).
#pragma once

#include <cstdio>
#include <string>

class Console {
 public:
  Console(std::FILE* err, bool terminal) : err_(err), terminal_(terminal) {}

  // One line "radioimage: TEXT"; a bar on the line is ended first.
  void message(const std::string& text);
  // Progress of `what` ("reading", "writing", "verifying"): `done` of `total` `unit`, and
  // `times` ("0:12 gone, 0:39 left") after them.
  void progress(const char* what, int done, int total, const char* unit,
                const std::string& times = {});
  // Ends a bar line, if one is drawn.
  void end_line();

  std::FILE* stream() const { return err_; }
  bool terminal() const { return terminal_; }

 private:
  std::FILE* err_;
  bool terminal_;
  bool bar_drawn_ = false;
  int last_quarter_ = -1;
  std::string last_what_;
};
