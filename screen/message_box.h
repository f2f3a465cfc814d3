// The message and prompt box: one or two lines of text and a prompt line in a red-framed box
// in the middle of the screen.
#pragma once

#include <cstdint>

#include "screen/window.h"

// The attribute of every program's messages in the box: yellow text (0Eh).
inline constexpr std::uint8_t MESSAGE_ATTR = ATTR_YELLOW;

inline constexpr int MSG_CONTINUE = 0;  // beep, wait for any key (consumed)
inline constexpr int MSG_STANDBY = 1;   // no wait; the box stays until the next refresh
inline constexpr int MSG_CHOICE = 2;    // beep, prompt only; the caller reads the answer
inline constexpr int MSG_YES_NO = 3;    // beep, prompt only; the caller reads the answer

// Shows text (and second below it) in attribute attr with the prompt line of mode; any mode
// not listed behaves as MSG_STANDBY. Both texts start where the first is centred, further
// left when one would reach the right frame; a text longer than the box's row goes on in
// the next row and the box grows. screen_image is as before when it returns, while the
// display keeps the box until the next refresh. 0 when the box cannot be created, else 1.
int message_box(std::uint16_t attr, const char* text, int mode, const char* second = nullptr);

// How many characters of a second text fit in one row inside the frame (with a blank
// column on either side), the texts moved left as far as it needs; a longer one is broken
// onto the next row. The first text does not change it.
int message_box_second_room(const char* first);
