// The terminal back end: shows the screen on the controlling terminal through ncursesw and
// reads its keys. A program links the screen_terminal library and ui_start uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen_backend.h"

// What the running screen makes of the terminal, for a user checking it: its type, the
// colours used and whether glyphs are shown as Unicode; empty while the screen is down.
std::string terminal_description();

// The character that stands for a PC glyph where the locale cannot show code page 437.
wchar_t terminal_ascii_glyph(std::uint8_t ch);

// The lines that tell the user the terminal (cols x rows) is smaller than the screen; they
// fit the terminal, in a shorter wording where the full one does not.
std::vector<std::string> terminal_too_small_lines(int cols, int rows);
