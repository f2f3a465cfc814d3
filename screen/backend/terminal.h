// The terminal back end: shows the screen on the controlling terminal through ncursesw and
// reads its keys. A program links the screen_terminal library and ui_start uses it.
#pragma once

#include <string>

#include "screen/screen_backend.h"

// The PC key (character, or PC_EXTENDED | scan code) that the back end gives a terminal
// key sequence it defines itself, or -1.
int terminal_key_for_sequence(const char* sequence);

// What the running screen makes of the terminal, for a user checking it: its type, the
// colours used and whether glyphs are shown as Unicode; empty while the screen is down.
std::string terminal_description();
