// The title block and the function-key bar that frame every screen.
#include "screen/frame.h"

#include <cstring>

#include "screen/window.h"

namespace {

// Composes the title block and the function-key bar in the windows passed in, then overlays each
// onto screen_image. Neither function refreshes the display, so the result is seen only once the
// caller does that. A null window ends either one before anything is drawn. The title window is
// cleared on every call, while the key bar overwrites its fixed cells in place.
constexpr std::uint8_t OUTER_FRAME_ATTR = 0x02;
constexpr std::uint8_t INNER_FRAME_ATTR = 0x30;
constexpr std::uint8_t TITLE_TEXT_ATTR = 0x0F;
constexpr std::uint8_t KEY_ATTR = 0x30;
constexpr std::uint8_t HINT_ATTR = 0x07;

constexpr const char* KEY_NAMES[10] = {"  F1  ", "  F2  ", "  F3  ", "  F4  ", "  F5  ",
                                       "  F6  ", "  F7  ", "  F8  ", "  F9  ", "  F10 "};
constexpr const char* HELP_HINT = "Press F9 for field help, Shift F9 for window help";

int length_of(const char* text) {
  return text == nullptr ? 0 : static_cast<int>(std::strlen(text) & 0x7fff);
}

}  // namespace

int title_draw(Window* window, const char* maker, const char* product, const char* screen_name,
               const char* screen_code) {
  if (window == nullptr) return 0;
  win_clear(window);
  win_box(window, OUTER_FRAME_ATTR, 0, 0, 4, 0, 79);
  win_box(window, INNER_FRAME_ATTR, 1, 1, 3, 1, 78);
  // The halved length rounds down, so a 31-character title starts at 40 - 15 = 25.
  form_write(window, 2, 40 - length_of(product) / 2, TITLE_TEXT_ATTR, product);
  form_write(window, 0, 2, TITLE_TEXT_ATTR, maker);
  form_write(window, 2, 5, TITLE_TEXT_ATTR, screen_name);
  form_write(window, 2, 75 - length_of(screen_code), TITLE_TEXT_ATTR, screen_code);
  window->attr = TITLE_TEXT_ATTR;
  win_overlay(window, screen_image);
  return 1;
}

void keybar_draw(Window* window, const KeyLabels& labels) {
  if (window == nullptr) return;
  for (int i = 0; i < 10; ++i) {
    const int col = 1 + 8 * i;
    const char* label = labels[static_cast<std::size_t>(i)];
    form_write(window, 0, col, KEY_ATTR, KEY_NAMES[i]);
    // A null or empty label still writes six cells, since without a clear an earlier label would
    // stay visible.
    if (label != nullptr && label[0] != '\0')
      form_write(window, 1, col, KEY_ATTR, label);
    else
      form_write(window, 1, col, 0, "", 6);
  }
  form_write(window, 2, 15, HINT_ATTR, HELP_HINT);
  window->attr = 0;
  win_overlay(window, screen_image);
}
