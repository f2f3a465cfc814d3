// The channel level screen: one channel at a time with its name, frequencies and power,
// its four levels as numbers (hexadecimal or decimal form) and as bars, '+' and '-'
// stepping, paging through the channels in use, Find, and the writes of Accept and
// Restore. Reconfiguration runs it as it is; Calibration runs it with its own title and
// help, without Find, within mode 1, with both power levels editable (calibration mode of
// the model) and its own question before leaving.
//
// Each run of the screen is one ChannelScreen: its forms, their fields and everything the
// screen shows live in that object and start afresh with it; only the model and the
// display base (the run's context) outlast it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "image/channel_decoder.h"
#include "screen/field_table.h"
#include "screen/form.h"

struct MaintContext;
struct EditModel;

struct ChannelScreenOptions {
  const char* title = "Reconfiguration";  // red title in the form
  const char* screen_name = "Reconfigure";  // title block
  const char* screen_code = "L3-A";
  const char* help_file = "reconf.hlp";
  bool find = true;                  // F2 " Find "
  bool restart_at_first_field = false;  // each run of the form starts at field 0
  bool within_mode_1 = false;        // PgUp and PgDn stay within mode 1
  // Asked after the unsaved-data check when the user leaves; true leaves, false stays.
  std::function<bool()> may_leave;
};

// The channel shown (both from 1).
struct ChannelPosition {
  int mode = 1;
  int channel = 1;
};

// The fields of the channel forms that the screen shows, edits or hides.
enum class ChannelField {
  title, mode, channel, high, high_bar, name, low, tx, low_bar, rx, modulation,
  modulation_bar, power, squelch_min, squelch_label, squelch, squelch_max, squelch_bar,
  count
};
// The entries of the Find Mode/Channel window.
enum class FindField { mode, channel, count };

class ChannelScreen {
 public:
  // The levels in the order of the screen.
  enum Level { HIGH = 0, LOW = 1, MODULATION = 2, SQUELCH = 3, LEVELS = 4 };

  ChannelScreen(MaintContext& context, ChannelScreenOptions options, ChannelPosition start = {});
  ~ChannelScreen();
  ChannelScreen(const ChannelScreen&) = delete;
  ChannelScreen& operator=(const ChannelScreen&) = delete;

  // Runs the screen from its start position until the user leaves. Sets the keys it
  // changes ('+', '-', F3) and gives back what they were on every way out. 1.
  int run();

  ChannelPosition position() const { return position_; }
  // The four levels as shown, in the display base.
  LevelSet shown_levels() const;
  // The form of the display base in use.
  Form& active_form();
  // Shows the channel at the position: its slot, its levels, which fields are editable.
  void load_channel();
  // Before leaving the channel: the unsaved-data window when the levels shown differ from
  // those last written; 1 lets the user leave.
  int leave_check();
  void toggle_display_base();
  // Writes the current channel with the levels shown; 1 when the radio holds them.
  int write_current_channel();

 private:
  struct LevelForm {
    FieldTable<ChannelField> fields;
    Form form;
  };
  void build_channel_form(LevelForm& f, bool hex);
  void build_unsaved_window();
  void build_find_window();
  EditModel& model();
  LevelSet& working(int mode, int channel);
  int mode_count() const;
  int last_used(int mode) const;
  void draw_bar(int id, int value);
  void set_level(int id, std::uint8_t v);
  void set_levels(const LevelSet& l);
  void set_field_shown(ChannelField name, bool editable);
  void set_attr(ChannelField name, std::uint8_t Field::*member, std::uint8_t v);
  void redisplay();
  int convert(const char* text) const;
  int level_of_field(int index);
  void go_to(int mode, int channel);
  void note_stop(bool unsaved);

  int level_check(char* text, std::int8_t key, int index);
  int accept_channel();
  int restore_channel();
  int page_channel(int key);
  int find_channel();

  MaintContext& ctx_;
  const ChannelScreenOptions opts_;
  ChannelPosition position_;

  // What the forms show.
  std::uint8_t shown_mode_ = 1, shown_channel_ = 1;
  char level_text_[LEVELS][3] = {};
  std::uint8_t level_byte_[LEVELS] = {};
  LevelSet entry_levels_{}, saved_levels_{};
  char title_text_[21] = {};
  char channel_name_[9] = {};
  double tx_mhz_ = 0.0, rx_mhz_ = 0.0;
  char power_label_[5] = "HIGH";
  char bars_[LEVELS][53] = {};
  std::uint8_t find_mode_ = 1, find_channel_number_ = 1;

  LevelForm hex_;
  LevelForm decimal_;
  std::array<Field, 7> unsaved_fields_{};
  Form unsaved_form_;
  FieldTable<FindField> find_fields_;
  Form find_form_;
};

// Runs one ChannelScreen from mode 1, channel 1. 1.
int run_channel_screen(MaintContext& context, const ChannelScreenOptions& options);

// Level bars: 52 cells (high power, low power, squelch) with the marker at v / 5 rounded
// (halves down), or 32 cells (modulation) with the marker at v.
inline constexpr std::uint8_t BAR_CELL = 0x07;
inline constexpr std::uint8_t BAR_MARKER = 0x1E;
int bar_marker(bool modulation, int value);

// Hexadecimal text to a level: -1 for a character that is not a hexadecimal digit, 0 for
// an empty text. Decimal: the leading number, 0 when there is none.
int level_from_hex(const char* text);
int level_from_decimal(const char* text);
