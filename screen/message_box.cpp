#include "screen/message_box.h"

#include <cstring>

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

// Both texts start where the first one is centred on box column 30.
int text_column(const char* text) { return 30 - static_cast<int>(std::strlen(text) / 2); }

}  // namespace

int message_box_second_room(const char* text) {
  if (text == nullptr) text = "";
  const int start = text_column(text) < 1 ? 1 : text_column(text);
  const int room = BOX_COLS - 1 - start;  // up to the column before the right frame
  return room > 0 ? room : 0;
}

int message_box(std::uint16_t attr, const char* text, int mode, const char* second) {
  const int rows = second != nullptr ? 8 : 7;
  WindowPtr box(win_new(rows, BOX_COLS, BOX_TOP, BOX_LEFT));
  if (!box) return 0;
  win_overlay(screen_image, screen_backup);
  win_box(box.get(), ATTR_WHITE_ON_RED, BOX_SINGLE, 0, rows - 1, 0, BOX_COLS - 1);
  win_set_attr(box.get(), static_cast<std::uint8_t>(attr & 0xFF));

  if (text == nullptr) text = "";
  const int text_col = text_column(text);
  if (win_move(box.get(), 2, text_col)) win_puts(box.get(), text);
  if (second != nullptr && win_move(box.get(), 3, text_col)) win_puts(box.get(), second);

  const Prompt prompt = prompt_for(mode);
  if (prompt.beeps) beep();
  if (win_move(box.get(), second != nullptr ? 5 : 4, prompt.col)) win_puts(box.get(), prompt.text);

  win_refresh(box.get());
  if (mode == MSG_CONTINUE) key_read();
  box.reset();
  win_overlay(screen_backup, screen_image);
  return 1;
}
