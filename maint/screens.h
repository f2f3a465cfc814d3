// The activities of the maintenance program, each started by a soft key of the main menu
// and returning to it with the menu's title block drawn again.
#pragma once

#include <cstdint>

#include "screen/form.h"

struct MaintContext;

// Colours of the maintenance screens' labels and fields (PC attributes): red titles, green
// text, yellow values (YELLOW2 ORed in for the bright normal display).
inline constexpr std::uint8_t RED = 0x04;
inline constexpr std::uint8_t GREEN = 0x02;
inline constexpr std::uint8_t YELLOW = 0x06;
inline constexpr std::uint8_t YELLOW2 = 0x08;

// The form-exit code F10 gives in the maintenance screens' windows: stay on the screen, or
// back out of the window.
inline constexpr int CODE_STAY = -39;

// A label of the maintenance screens: green text unless told otherwise.
inline Field maint_label(int row, int col, const char* text, std::uint8_t attr = GREEN,
                         std::uint8_t attr2 = 0) {
  return form_label(row, col, attr, text, attr2);
}

// F1: walk through the channels and change their levels.
int reconfigure(MaintContext& context);
// F2: set the tracking data by measuring calibration channels.
int calibrate(MaintContext& context);
// F6: edit the tracking table directly.
int tracking_data(MaintContext& context);

// The title block of the main menu, with its screen code ("L2-B", or "L0-A" after Tracking
// Data).
void draw_main_title(const char* screen_code);
