#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include "screen/backend/headless.h"

namespace {

// A key as it arrives from the keyboard: a plain character or an extended key.
struct Press {
  bool ext;
  int value;
};
constexpr Press chr(int c) { return {false, c}; }
constexpr Press ext(int scan) { return {true, scan}; }

void press(HeadlessScreen& s, Press p) {
  if (p.ext)
    s.push_ext(p.value);
  else
    s.push_char(p.value);
}

TEST(KeyRead, DefaultTranslation) {
  HeadlessScreen screen;
  const struct {
    Press key;
    int code;
    const char* name;
  } cases[] = {
      {chr('A'), 65, "A"},
      {chr('*'), 42, "*"},
      {chr('+'), '+', "plus"},
      {chr('-'), '-', "minus"},
      {chr(13), KEY_ENTER, "Enter"},
      {chr(27), KEY_BACK, "Esc"},
      {ext(68), KEY_BACK, "F10"},
      {ext(59), KEY_F1, "F1"},
      {ext(66), KEY_F8, "F8"},
      {ext(67), KEY_FIELD_HELP, "F9"},
      {ext(92), KEY_WINDOW_HELP, "Shift+F9"},
      {ext(84), 0, "Shift+F1"},
      {ext(98), 0, "Ctrl+F5"},
      {chr(26), 0, "Ctrl+Z"},
      {ext(117), 0, "Ctrl+End"},
      {ext(15), KEY_BACKTAB, "Shift+Tab"},
      {chr(15), KEY_BACKTAB, "Ctrl+O"},
      {chr(9), KEY_TAB, "Tab"},
      {chr(8), KEY_BACKSPACE, "Backspace"},
      {chr(127), KEY_CLEAR, "Ctrl+Backspace"},
      {chr(24), KEY_CLEAR, "Ctrl+X"},
      {chr(5), KEY_CTRL_E, "Ctrl+E"},
      {ext(75), KEY_LEFT, "Left"},
      {ext(115), KEY_FIELD_START, "Ctrl+Left"},
      {ext(77), KEY_RIGHT, "Right"},
      {ext(116), KEY_TEXT_END, "Ctrl+Right"},
      {ext(72), KEY_UP, "Up"},
      {ext(80), KEY_DOWN, "Down"},
      {ext(82), KEY_INSERT, "Ins"},
      {ext(83), KEY_DELETE, "Del"},
      {ext(71), KEY_HOME, "Home"},
      {ext(79), KEY_END, "End"},
      {ext(73), KEY_PGUP, "PgUp"},
      {ext(81), KEY_PGDN, "PgDn"},
      {chr(10), 0, "Ctrl+Enter"},
      {chr(0xE9), 0, "character above 7Eh"},
      // Extended keys whose scan code equals a listed character translate like it.
      {ext(24), KEY_CLEAR, "Alt+O"},
      {ext(45), '-', "Alt+X"},
      {ext(43), '+', "Alt+\\"},
      {ext(27), KEY_BACK, "Alt+]"},
      {ext(30), 0, "Alt+A"},
      {ext(65), KEY_F7, "F7 (scan code 'A')"},
  };
  for (const auto& c : cases) {
    press(screen, c.key);
    EXPECT_EQ(key_read(), c.code) << c.name;
  }
  EXPECT_EQ(screen.key_underruns(), 0);
}

TEST(KeyRead, ChangedEntries) {
  HeadlessScreen screen;
  key_map[KEYMAP_PLUS] = -29;
  key_map[KEYMAP_MINUS] = -28;
  screen.push_keys("+-");
  EXPECT_EQ(key_read(), -29);
  EXPECT_EQ(key_read(), -28);

  key_map[KEYMAP_F10] = -39;  // Esc shares F10's entry
  screen.push_ext(SCAN_F1 + 9);
  screen.push_char(CH_ESC);
  EXPECT_EQ(key_read(), -39);
  EXPECT_EQ(key_read(), -39);

  key_map[KEYMAP_F1 + 4] = -36;
  screen.push_key(KEY_F5);  // pressing F5 now gives the screen's code
  EXPECT_EQ(key_read(), -36);
}

TEST(KeyRead, FunctionKeysSavedAndRestored) {
  HeadlessScreen screen;
  key_map[KEYMAP_F1] = -35;
  key_map[KEYMAP_F10] = -20;
  key_map[KEYMAP_SHIFT_F1] = -21;  // outside F1-F10: untouched by the save
  KeyMapChange defaults;
  defaults.function_key_defaults();
  EXPECT_EQ(key_map[KEYMAP_F10], KEY_MAP_DEFAULTS[KEYMAP_F10]);
  screen.push_key(KEY_F1);
  screen.push_char(CH_ESC);
  screen.push_ext(SCAN_SHIFT_F1);
  EXPECT_EQ(key_read(), KEY_F1);
  EXPECT_EQ(key_read(), KEY_BACK);
  EXPECT_EQ(key_read(), -21);
  defaults.restore();
  screen.push_key(KEY_F1);
  EXPECT_EQ(key_read(), -35);
  EXPECT_EQ(key_map[KEYMAP_F10], -20);
}

// A scoped change gives back what each entry held before it, also a changed one, and
// nested changes unwind in order; an early restore ends the change once.
TEST(KeyMapChange, GivesBackWhatWasThereBefore) {
  HeadlessScreen screen;
  key_map[KEYMAP_F1 + 2] = -25;  // not the default
  const auto before = key_map;
  {
    KeyMapChange outer;
    outer.set(KEYMAP_F1 + 2, -36).set(KEYMAP_PLUS, -29);
    {
      KeyMapChange inner;
      inner.function_key_defaults().set(KEYMAP_F1, -35).set(KEYMAP_F1, -36);
      EXPECT_EQ(key_map[KEYMAP_F1 + 2], KEY_MAP_DEFAULTS[KEYMAP_F1 + 2]);
      EXPECT_EQ(key_map[KEYMAP_F1], -36);
      inner.restore();
      EXPECT_EQ(key_map[KEYMAP_F1 + 2], -36);
      EXPECT_EQ(key_map[KEYMAP_F1], before[KEYMAP_F1]);
      key_map[KEYMAP_F1] = -30;  // not through the change: the end leaves it alone
    }
    EXPECT_EQ(key_map[KEYMAP_F1], -30);
    key_map[KEYMAP_F1] = before[KEYMAP_F1];
    EXPECT_EQ(key_map[KEYMAP_PLUS], -29);
  }
  EXPECT_EQ(key_map, before);
}

TEST(KeyRead, GetCharSplitsExtendedKeys) {
  HeadlessScreen screen;
  screen.push_ext(SCAN_F1);
  screen.push_char('x');
  EXPECT_EQ(get_char(), 0);
  EXPECT_EQ(get_char(), SCAN_F1);
  EXPECT_EQ(get_char(), 'x');
}

TEST(HeadlessKeys, EmptyQueueGivesEscAndCounts) {
  HeadlessScreen screen;
  EXPECT_EQ(key_read(), KEY_BACK);
  EXPECT_EQ(screen.key_underruns(), 1);
  // Codes without a default key come from spare keys given those codes; beeps are counted.
  screen.push_key(-29);
  screen.push_key(KEY_F10);
  screen.push_key(KEY_ENTER);
  EXPECT_EQ(key_read(), -29);
  EXPECT_EQ(key_read(), KEY_F10);
  EXPECT_EQ(key_read(), KEY_ENTER);
  beep();
  beep();
  EXPECT_EQ(screen.beeps(), 2);
  EXPECT_EQ(screen.key_underruns(), 1);
}

}  // namespace
