#include "screen/message_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "screen/keyboard.h"
#include "screen/window.h"

namespace {

constexpr int BOX_TOP = 10;
constexpr int BOX_LEFT = 10;
constexpr int BOX_COLS = 61;

struct Prompt {
  const char* text;
  int col;
  bool beeps;
};

Prompt prompt_for(int mode) {
  switch (mode) {
    case MSG_CONTINUE: return {"Press enter to continue.", 17, true};
    case MSG_CHOICE: return {"Please enter choice.", 22, true};
    case MSG_YES_NO: return {"Press 'Y' to continue, 'N' to return.", 12, true};
    default: return {"Please standby.", 22, false};
  }
}

// Texts stay inside the frame with a blank column on either side: box columns 2 to 58.
constexpr int TEXT_FIRST_COL = 2;
constexpr int TEXT_END_COL = BOX_COLS - 2;  // one past the last column a text may use
constexpr int TEXT_WIDTH = TEXT_END_COL - TEXT_FIRST_COL;

// Both texts start where the first one is centred on box column 30.
int text_column(const char* text) {
  const int col = 30 - static_cast<int>(std::strlen(text) / 2);
  return col < TEXT_FIRST_COL ? TEXT_FIRST_COL : col;
}

// A text too long for one row of the box, broken at blanks (or, in a word longer than a
// row, at the row's end) into rows that fit.
void add_rows(std::vector<std::string>& rows, const std::string& text) {
  std::size_t at = 0;
  const auto width = static_cast<std::size_t>(TEXT_WIDTH);
  while (text.size() - at > width) {
    std::size_t cut = text.rfind(' ', at + width);
    if (cut == std::string::npos || cut <= at) cut = at + width;
    rows.push_back(text.substr(at, cut - at));
    at = cut;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  rows.push_back(text.substr(at));
}

}  // namespace

int message_box_second_room(const char*) { return TEXT_WIDTH; }

int message_box(std::uint16_t attr, const char* text, int mode, const char* second) {
  if (text == nullptr) text = "";
  // Both texts start in one column, where the first is centred; when a text would run into
  // the right frame from there, they start further left, and a text longer than a row
  // goes on in the rows below it (the box grows).
  std::vector<std::string> lines;
  add_rows(lines, text);
  if (second != nullptr) add_rows(lines, second);
  std::size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  int text_col = text_column(text);
  if (text_col + static_cast<int>(longest) > TEXT_END_COL)
    text_col = std::max(TEXT_FIRST_COL, TEXT_END_COL - static_cast<int>(longest));

  const int line_count = static_cast<int>(lines.size());
  const int rows = 6 + line_count;
  WindowPtr box(win_new(rows, BOX_COLS, BOX_TOP, BOX_LEFT));
  if (!box) return 0;
  win_overlay(screen_image, screen_backup);
  win_box(box.get(), ATTR_WHITE_ON_RED, BOX_SINGLE, 0, rows - 1, 0, BOX_COLS - 1);
  win_set_attr(box.get(), static_cast<std::uint8_t>(attr & 0xFF));
  for (int i = 0; i < line_count; ++i)
    if (win_move(box.get(), 2 + i, text_col)) win_puts(box.get(), lines[static_cast<std::size_t>(i)].c_str());

  const Prompt prompt = prompt_for(mode);
  if (prompt.beeps) beep();
  if (win_move(box.get(), 3 + line_count, prompt.col)) win_puts(box.get(), prompt.text);

  win_refresh(box.get());
  if (mode == MSG_CONTINUE) key_read();
  box.reset();
  win_overlay(screen_backup, screen_image);
  return 1;
}
