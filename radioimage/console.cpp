#include "radioimage/console.h"

void Console::end_line() {
  if (bar_drawn_) {
    std::fputc('\n', err_);
    bar_drawn_ = false;
  }
}

void Console::message(const std::string& text) {
  end_line();
  std::fprintf(err_, "radioimage: %s\n", text.c_str());
  std::fflush(err_);
}

void Console::progress(const char* what, int done, int total, const char* unit) {
  if (total <= 0) return;
  if (what != last_what_) {
    end_line();
    last_what_ = what;
    last_quarter_ = -1;
  }
  if (terminal_) {
    constexpr int WIDTH = 30;
    const int filled = done * WIDTH / total;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(WIDTH - filled), '.');
    std::fprintf(err_, "\r%-10s [%s] %4d of %d %s", what, bar.c_str(), done, total, unit);
    bar_drawn_ = true;
    if (done >= total) end_line();
    std::fflush(err_);
    return;
  }
  // Plain lines: at the start, at each quarter and at the end.
  const int quarter = done * 4 / total;
  if (quarter == last_quarter_) return;
  last_quarter_ = quarter;
  std::fprintf(err_, "radioimage: %s %d of %d %s\n", what, done, total, unit);
  std::fflush(err_);
}
