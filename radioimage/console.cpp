/*
 * Writes status lines and transfer progress to one stream, where bar_drawn_ records that a bar
 * still occupies the current line. Messages close such a bar before printing, and progress closes
 * it when the label changes or the count reaches the total.
 */
#include "radioimage/console.h"

#include <algorithm>

#include "common/text.h"
#include "platform/terminal.h"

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

void Console::progress(const char* what, int done, int total, const char* unit,
                       const std::string& times) {
  const std::string after = times.empty() ? std::string() : ", " + times;
  // Both branches below divide by total.
  if (total <= 0) return;
  if (what != last_what_) {
    end_line();
    last_what_ = what;
    // -1 matches no quarter, so the first plain line of a new label is printed even at 0 done.
    last_quarter_ = -1;
  }
  if (terminal_) {
    // The line must fit the terminal, or each redraw would wrap onto a new line.
    const std::string count = text_printf(" %4d of %d %s%s", done, total, unit, after.c_str());
    const int columns = terminal_columns(err_).value_or(80);
    constexpr int LABEL = 10, BRACKETS = 3, MAX_BAR = 30;
    const int room = columns - 1 - LABEL - BRACKETS - static_cast<int>(count.size());
    const int width = std::clamp(room, 0, MAX_BAR);
    // With 80 columns and " 32 of 64 blocks" at 18 characters, room is 48, width is capped at 30
    // and filled is 32 * 30 / 64 = 15.
    const int filled = done * width / total;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    std::string line = text_printf("%-10s [%s]%s", what, bar.c_str(), count.c_str());
    // A label over 10 characters, or a count wider than the terminal, can still overflow.
    if (static_cast<int>(line.size()) >= columns) line.resize(static_cast<std::size_t>(std::max(columns - 1, 0)));
    std::fprintf(err_, "\r%s", line.c_str());
    bar_drawn_ = true;
    if (done >= total) end_line();
    std::fflush(err_);
    return;
  }
  // Plain lines: at the start, at each quarter and at the end.
  const int quarter = done * 4 / total;
  if (quarter == last_quarter_) return;
  last_quarter_ = quarter;
  std::fprintf(err_, "radioimage: %s %d of %d %s%s\n", what, done, total, unit, after.c_str());
  std::fflush(err_);
}
