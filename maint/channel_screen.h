// The channel level screen: one channel at a time with its name, frequencies and power,
// its four levels as numbers (hexadecimal or decimal form) and as bars, '+' and '-'
// stepping, paging through the channels in use, Find, and the writes of Accept and
// Restore. Reconfiguration runs it as it is; Calibration runs it with its own title and
// help, without Find, within mode 1, with both power levels editable (calibration mode of
// the model) and its own question before leaving.
#pragma once

#include <array>
#include <cstdint>

#include "image/channel_decoder.h"

struct MaintContext;
struct Form;

struct ChannelScreenOptions {
  const char* title = "Reconfiguration";  // red title in the form
  const char* screen_name = "Reconfigure";  // title block
  const char* screen_code = "L3-A";
  const char* help_file = "reconf.hlp";
  bool find = true;                  // F2 " Find "
  bool restart_at_first_field = false;  // each run of the form starts at field 0
  bool within_mode_1 = false;        // PgUp and PgDn stay within mode 1
  // Asked after the unsaved-data check when the user leaves; 1 leaves, 0 stays.
  int (*may_leave)(MaintContext& context) = nullptr;
};

// Runs the screen on the model read already, from its current mode and channel (both 1
// unless the caller set them), until the user leaves. Sets and gives back the keys it
// changes ('+', '-', F3). 1.
int run_channel_screen(MaintContext& context, const ChannelScreenOptions& options);

// The channel shown (both from 1).
struct ChannelPosition {
  int mode = 1;
  int channel = 1;
};
ChannelPosition& channel_position();

// Operations of the screen, for the screens built on it and for tests. They work on the
// context given to run_channel_screen (or to channel_screen_attach).
void channel_screen_attach(MaintContext& context, const ChannelScreenOptions& options);
void load_channel();
int leave_check();
void toggle_display_base();
// The four levels as shown, in the display base.
LevelSet shown_levels();
Form* active_channel_form();
// Writes the current channel with the levels shown; 1 when the radio holds them.
int write_current_channel();

// Level bars: 52 cells (high power, low power, squelch) with the marker at v / 5 rounded
// (halves down), or 32 cells (modulation) with the marker at v.
inline constexpr std::uint8_t BAR_CELL = 0x07;
inline constexpr std::uint8_t BAR_MARKER = 0x1E;
int bar_marker(bool modulation, int value);

// Hexadecimal text to a level: -1 for a character that is not a hexadecimal digit, 0 for
// an empty text. Decimal: the leading number, 0 when there is none.
int level_from_hex(const char* text);
int level_from_decimal(const char* text);
