#include "maint/channel_screen.h"

#include <cstdio>
#include <cstring>

#include "common/personality.h"
#include "common/text.h"
#include "maint/context.h"
#include "maint/screens.h"
#include "maint/write_back.h"
#include "screen/form.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

constexpr std::uint8_t TEXT_ATTR = 0x0E;
constexpr std::uint8_t BAR2 = 0x70;

constexpr int KEY_STEP_UP = -29;    // '+' while the screen runs
constexpr int KEY_STEP_DOWN = -28;  // '-'
constexpr int KEY_SWITCH_BASE = -36;  // F3 while the screen runs; F1 in its windows
constexpr int KEY_WINDOW_NO = -35;    // F2 in its windows

constexpr const char* LEVEL_PROMPT = "+ increments, - decrements, or enter number";

// The four levels in the order of the screen.
enum LevelId { HIGH = 0, LOW = 1, MODULATION = 2, SQUELCH = 3, LEVELS = 4 };

struct LevelRule {
  int field;      // entry field
  int bar_field;  // field showing its bar
  int largest;
  int bar_cells;
  const char* hex_message;
  const char* decimal_message;
};

constexpr LevelRule LEVEL_RULES[LEVELS] = {
    {7, 9, 255, 52, "TX high power level is out of range  00-FF",
     "TX high power level is out of range  00-255"},
    {14, 18, 255, 52, "TX low power level is out of range  00-FF",
     "TX low power level is out of range  00-255"},
    {23, 25, 31, 32, "TX modulation level is out of range  00-1F",
     "TX modulation level is out of range  00-31"},
    {30, 32, 248, 52, "Squelch level is out of range  00-F8", "Squelch level is out of range  00-248"},
};
constexpr int SQUELCH_LABELS[] = {28, 29, 31};
constexpr int POWER_LABEL_FIELD = 27;
// Squelch stays editable on the calibration channels 1 to 3 only.
constexpr int CALIBRATION_SQUELCH_CHANNELS = 3;

std::uint8_t get(const LevelSet& l, int id) {
  switch (id) {
    case HIGH: return l.high_power;
    case LOW: return l.low_power;
    case MODULATION: return l.modulation;
    default: return l.squelch;
  }
}
void put(LevelSet& l, int id, std::uint8_t v) {
  switch (id) {
    case HIGH: l.high_power = v; break;
    case LOW: l.low_power = v; break;
    case MODULATION: l.modulation = v; break;
    default: l.squelch = v; break;
  }
}

// The screen's state.
MaintContext* ctx = nullptr;
ChannelScreenOptions opts;
ChannelPosition position;
std::uint8_t shown_mode = 1, shown_channel = 1;
char level_text[LEVELS][3] = {};
std::uint8_t level_byte[LEVELS] = {};
LevelSet entry_levels, saved_levels;
char title_text[21] = {};
char channel_name[9] = {};
double tx_mhz = 0.0, rx_mhz = 0.0;
char power_label[5] = "HIGH";
char bars[LEVELS][53] = {};

int level_check(Window*, void*, char* text, std::int8_t key, int index);
int accept_channel(char*, int, Form*, int);
int restore_channel(char*, int, Form*, int);
int find_channel(char*, int, Form*, int);
int page_channel(char*, int key, Form*, int);

Field label(int row, int col, const char* text, std::uint8_t attr = GREEN) {
  return form_label(row, col, attr, text);
}
Field shown(int row, int col, int width, char type, std::uint8_t attr, std::uint8_t attr2,
            void* value, std::uint8_t extra = 0) {
  return {.flags = static_cast<std::uint8_t>(F_DISPLAY | extra), .row = static_cast<std::uint8_t>(row),
          .col = static_cast<std::uint8_t>(col), .width = static_cast<std::uint8_t>(width),
          .type = type, .attr = attr, .attr2 = attr2, .value = value};
}
Field entry(bool hex, int row, int col, int id, const char* help) {
  return {.flags = F_COMMIT | F_UPPER, .row = static_cast<std::uint8_t>(row),
          .col = static_cast<std::uint8_t>(col),
          .width = static_cast<std::uint8_t>(hex ? 2 : (id == MODULATION ? 2 : 3)),
          .type = hex ? 'C' : 'B', .attr = YELLOW, .attr2 = YELLOW2,
          .value = hex ? static_cast<void*>(level_text[id]) : static_cast<void*>(&level_byte[id]),
          .help_file = help, .text = LEVEL_PROMPT, .validator = level_check};
}

std::array<Field, 33> channel_fields(bool hex) {
  return {{
      shown(1, 30, 20, 'C', RED, 0, title_text, hex ? F_UPPER : 0),
      label(3, 4, "Mode:"),
      shown(3, 10, 2, 'B', YELLOW, YELLOW2, &shown_mode, F_COMMIT),
      label(3, 14, "Chan:"),
      shown(3, 20, 2, 'B', YELLOW, YELLOW2, &shown_channel),
      label(3, 26, "Min"),
      label(3, 42, "Pwr Hgh:"),
      entry(hex, 3, 51, HIGH, "pwr_hi.hlp"),
      label(3, 75, "Max"),
      shown(4, 26, 52, 'C', 0, BAR2, bars[HIGH]),
      label(5, 4, "Name:"),
      shown(5, 10, 8, 'C', YELLOW, YELLOW2, channel_name, F_UPPER),
      label(6, 26, "Min"),
      label(6, 42, "Pwr Low:"),
      entry(hex, 6, 51, LOW, "pwr_lo.hlp"),
      label(6, 75, "Max"),
      label(7, 6, "Tx:"),
      shown(7, 10, 9, 'D', YELLOW, YELLOW2, &tx_mhz),
      shown(7, 26, 52, 'C', 0, BAR2, bars[LOW]),
      label(9, 6, "Rx:"),
      shown(9, 10, 9, 'D', YELLOW, YELLOW2, &rx_mhz),
      label(9, 36, "Min"),
      label(9, 46, "Mod:"),
      entry(hex, 9, 51, MODULATION, "modul.hlp"),
      label(9, 65, "Max"),
      shown(10, 36, 32, 'C', 0, BAR2, bars[MODULATION]),
      label(11, 3, "Power:"),
      shown(11, 10, 4, 'C', YELLOW, YELLOW2, power_label),
      label(12, 26, "Min"),
      label(12, 43, "Sq Opn:"),
      entry(hex, 12, 51, SQUELCH, "sq_opn.hlp"),
      label(12, 74, "Max"),
      shown(13, 26, 51, 'C', 0, BAR2, bars[SQUELCH]),
  }};
}

std::array<Field, 33> hex_fields = channel_fields(true);
std::array<Field, 33> decimal_fields = channel_fields(false);

Form hex_form{.top = 5, .left = 0, .bottom = 20, .right = 79,
              .key_labels = key_labels({{1, "Accept"}, {2, " Find "}, {3, "Decmal"}, {7, "Restre"},
                                        {9, " Help "}, {10, " Back "}}),
              .key_handlers = key_handlers({{1, accept_channel}, {2, find_channel}, {7, restore_channel}}),
              .fields = hex_fields, .help_file = "reconf.hlp", .page_handler = page_channel};
Form decimal_form{.top = 5, .left = 0, .bottom = 20, .right = 79,
                  .key_labels = key_labels({{1, "Accept"}, {2, " Find "}, {3, " Hex  "}, {7, "Restre"},
                                            {9, " Help "}, {10, " Back "}}),
                  .key_handlers = key_handlers({{1, accept_channel}, {2, find_channel}, {7, restore_channel}}),
                  .fields = decimal_fields, .help_file = "reconf.hlp", .page_handler = page_channel};

// The unsaved-data window.
Field unsaved_fields[] = {
    label(2, 2, "CAUTION:  The data has not been saved to the"),
    label(3, 12, "radio, Press F1 to save the data to"),
    label(4, 12, "the radio."),
    label(7, 15, "Save data to radio:  Press F1"),
    label(8, 5, "Continue without saving data:  Press F2"),
    label(9, 16, "Return to channel:  Press F10"),
    {.flags = F_NO_TYPING, .row = 9, .col = 46, .width = 1, .type = 'C'},
};
Form unsaved_form{.top = 7, .left = 15, .bottom = 18, .right = 64,
                  .key_labels = key_labels({{1, " Yes  "}, {2, "  No  "}, {9, " Help "}, {10, " Back "}}),
                  .fields = unsaved_fields};

// The Find Mode/Channel window.
std::uint8_t find_mode = 1, find_channel_number = 1;
Field find_fields[] = {
    label(1, 12, "Find Mode/Channel", RED),
    label(3, 6, "Mode:"),
    {.flags = F_COMMIT, .row = 3, .col = 13, .width = 2, .type = 'B', .attr = YELLOW,
     .attr2 = YELLOW2, .value = &find_mode, .help_file = "recmode.hlp", .text = "Enter mode number"},
    label(3, 21, "Channel:"),
    {.flags = F_COMMIT, .row = 3, .col = 31, .width = 3, .type = 'B', .attr = YELLOW,
     .attr2 = YELLOW2, .value = &find_channel_number, .help_file = "rec_chan.hlp",
     .text = "Enter channel number"},
    label(6, 6, "Are you sure? - Yes, Press F1"),
    label(7, 23, "No, Press F2"),
};
constexpr std::size_t FIND_MODE_FIELD = 2;
constexpr std::size_t FIND_CHANNEL_FIELD = 4;
Form find_form{.top = 8, .left = 20, .bottom = 17, .right = 60,
               .key_labels = key_labels({{1, " Yes  "}, {2, "  No  "}, {9, " Help "}, {10, " Back "}}),
               .fields = find_fields, .help_file = "find.hlp"};

void show(const char* text) { message_box(TEXT_ATTR, text, MSG_CONTINUE); }

EditModel& model() { return ctx->model; }

LevelSet& working(int mode, int channel) {
  return model().working_levels[static_cast<std::size_t>(level_index(mode, channel))];
}

int mode_count() { return opts.within_mode_1 ? 1 : model().record.mode_count; }
int last_used(int mode) {
  return model().last_used_channel[static_cast<std::size_t>(mode - 1)];
}

void draw_bar(int id, int value) {
  const int cells = LEVEL_RULES[id].bar_cells;
  std::memset(bars[id], BAR_CELL, static_cast<std::size_t>(cells));
  bars[id][cells] = '\0';
  bars[id][bar_marker(id == MODULATION, value)] = static_cast<char>(BAR_MARKER);
}

void set_level(int id, std::uint8_t v) {
  std::snprintf(level_text[id], sizeof level_text[id], "%02X", static_cast<unsigned>(v));
  level_byte[id] = v;
}

void set_levels(const LevelSet& l) {
  for (int id = 0; id < LEVELS; ++id) {
    set_level(id, get(l, id));
    draw_bar(id, get(l, id));
  }
  entry_levels = saved_levels = l;
}

// In both forms: the field is edited (yellow) or hidden (black on black, not focusable).
void set_field_shown(int index, bool editable) {
  for (std::array<Field, 33>* fields : {&hex_fields, &decimal_fields}) {
    Field& f = (*fields)[static_cast<std::size_t>(index)];
    if (editable) {
      f.flags = static_cast<std::uint8_t>(f.flags & ~F_DISPLAY);
      f.attr = YELLOW;
      f.attr2 = YELLOW2;
    } else {
      f.flags = static_cast<std::uint8_t>(f.flags | F_DISPLAY);
      f.attr = f.attr2 = 0;
    }
  }
}

void set_both(int index, std::uint8_t Field::*member, std::uint8_t v) {
  hex_fields[static_cast<std::size_t>(index)].*member = v;
  decimal_fields[static_cast<std::size_t>(index)].*member = v;
}

void redisplay() {
  Form* form = active_channel_form();
  form_blank(form);
  form_fill(form);
  form_draw(form);
}

int convert(const char* text) {
  return ctx->hex_base ? level_from_hex(text) : level_from_decimal(text);
}

int level_of_field(int index) {
  for (int id = 0; id < LEVELS; ++id)
    if (LEVEL_RULES[id].field == index) return id;
  return -1;
}

int level_check(Window*, void*, char* text, std::int8_t key, int index) {
  const int id = level_of_field(index);
  if (id < 0) return 1;
  const LevelRule& rule = LEVEL_RULES[id];
  int v = convert(text);
  if (v < 0 || v > rule.largest) {
    show(ctx->hex_base ? rule.hex_message : rule.decimal_message);
    return 0;
  }
  const bool step = key == KEY_STEP_UP || key == KEY_STEP_DOWN;
  if (key == KEY_STEP_UP) v = v + 1 > rule.largest ? 0 : v + 1;
  if (key == KEY_STEP_DOWN) v = v - 1 < 0 ? rule.largest : v - 1;
  if (step) set_level(id, static_cast<std::uint8_t>(v));
  draw_bar(id, v);
  redisplay();
  return step ? 0 : 1;
}

int accept_channel(char*, int, Form*, int) {
  write_current_channel();
  return 1;
}

int restore_channel(char*, int, Form*, int) {
  const ChannelPosition at = position;
  const LevelSet w = entry_levels;
  // The screen shows the levels of entry again whatever the write's outcome; a failure
  // has been shown, and the working levels keep what was last sent.
  write_channel_session(*ctx, at.mode, at.channel, w);
  working(at.mode, at.channel) = w;
  set_levels(w);
  redisplay();
  return 1;
}

// Moves to another channel and shows it.
void go_to(int mode, int channel) {
  position = {mode, channel};
  load_channel();
  redisplay();
}

int page_channel(char*, int key, Form*, int) {
  const int m = position.mode, j = position.channel;
  if (key == KEY_PGUP) {
    if (j == 1 && m == 1) {
      show("Cannot page up.");
      return 0;
    }
    if (j > 1) {
      if (!leave_check()) return 0;
      go_to(m, j - 1);
      return 1;
    }
    if (!leave_check()) return 1;
    for (int below = m - 1; below >= 1; --below) {
      if (last_used(below) > 0) {
        go_to(below, last_used(below));
        return 1;
      }
    }
    show("Cannot page up.");
    return 0;
  }
  if (key == KEY_PGDN) {
    if (j < last_used(m)) {
      if (leave_check()) go_to(m, j + 1);
      return 1;
    }
    if (m >= mode_count()) {
      show("Cannot page down.");
      return 0;
    }
    if (!leave_check()) return 1;
    for (int above = m + 1; above <= mode_count(); ++above) {
      if (last_used(above) > 0) {
        go_to(above, 1);
        return 1;
      }
    }
    show("Cannot page down.");
    return 0;
  }
  return 0;
}

int find_channel(char*, int, Form*, int) {
  if (!leave_check()) return 0;
  find_mode = static_cast<std::uint8_t>(position.mode);
  find_channel_number = static_cast<std::uint8_t>(position.channel);
  FkeyArea saved{};
  fkeys_save(saved);
  key_map[KEYMAP_F1] = KEY_SWITCH_BASE;
  key_map[KEYMAP_F1 + 1] = KEY_WINDOW_NO;
  Field& mode_entry = find_fields[FIND_MODE_FIELD];
  Field& channel_entry = find_fields[FIND_CHANNEL_FIELD];
  bool again = false;
  for (;;) {
    if (!form_open(&find_form)) break;
    // The entries come back as typed after a refusal (a byte would not hold "300").
    const auto typed_mode = mode_entry.buffer;
    const auto typed_channel = channel_entry.buffer;
    form_blank(&find_form);
    form_fill(&find_form);
    if (again) {
      mode_entry.buffer = typed_mode;
      channel_entry.buffer = typed_channel;
    }
    form_draw(&find_form);
    const int key = form_run(&find_form, 0);
    form_close(&find_form);
    if (key != KEY_SWITCH_BASE || ctx->stop_requested()) break;
    // The numbers as typed: the entry bytes keep only the low 8 bits of a larger number.
    const int mode = level_from_decimal(mode_entry.buffer.data());
    const int channel = level_from_decimal(channel_entry.buffer.data());
    const char* problem = nullptr;
    if (mode == 0 || channel == 0) {
      problem = "Invalid mode or channel number.";
    } else if (mode > model().record.mode_count) {
      problem = "Invalid mode number.";
    } else if (channel > last_used(mode)) {
      problem = "Invalid channel number.";
    }
    if (problem == nullptr) {
      position = {mode, channel};
      load_channel();
      break;
    }
    show(problem);
    again = true;
  }
  fkeys_restore(saved);
  redisplay();
  return 1;
}

// What a stopped run tells the user about the channel on the screen.
void note_stop(bool unsaved) {
  if (unsaved) {
    ctx->stop_report = text_printf("Mode %d channel %d: the changed levels were NOT written to the radio.",
                                   position.mode, position.channel);
  } else if (ctx->stop_report.empty()) {
    ctx->stop_report = ctx->last_write;
  }
}

}  // namespace

int bar_marker(bool modulation, int value) {
  if (modulation) return value < 0 ? 0 : (value > 31 ? 31 : value);
  if (value < 0) value = 0;
  if (value > 255) value = 255;
  return value / 5 + (value % 5 > 2 ? 1 : 0);
}

int level_from_hex(const char* text) {
  int v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return -1;
    if (v > 0xFFFF) return 0x10000;  // far beyond every level; no overflow
    v = v * 16 + d;
  }
  return v;
}

int level_from_decimal(const char* text) {
  int v = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    if (v > 99999) return 100000;
    v = v * 10 + (*p - '0');
  }
  return v;
}

ChannelPosition& channel_position() { return position; }

Form* active_channel_form() {
  return ctx != nullptr && !ctx->hex_base ? &decimal_form : &hex_form;
}

void channel_screen_attach(MaintContext& context, const ChannelScreenOptions& options) {
  ctx = &context;
  opts = options;
  std::snprintf(title_text, sizeof title_text, "%s", options.title);
  for (Form* f : {&hex_form, &decimal_form}) {
    f->key_labels[1] = options.find ? " Find " : "";
    f->key_handlers[1] = options.find ? find_channel : nullptr;
    f->help_file = options.help_file;
  }
}

void load_channel() {
  EditModel& m = model();
  const int mode = position.mode, j = position.channel;
  const ChannelSlot& slot = mode_slot(m.record, mode, j);
  shown_mode = static_cast<std::uint8_t>(mode);
  shown_channel = static_cast<std::uint8_t>(j);
  std::snprintf(channel_name, sizeof channel_name, "%.8s", slot.name);
  tx_mhz = frequency_mhz(slot.tx_code, m.record.band, (slot.slot_flags & SLOT_TX_6K25) != 0);
  rx_mhz = static_cast<std::int16_t>(slot.rx_code) > 0
               ? frequency_mhz(slot.rx_code, m.record.band, (slot.slot_flags & SLOT_RX_6K25) != 0)
               : 0.0;

  const bool high = m.calibration_mode || (slot.tx_tone & TX_TONE_HI) != 0;
  std::snprintf(power_label, sizeof power_label, "%s", high ? "HIGH" : "LOW ");
  set_field_shown(LEVEL_RULES[HIGH].field, high);
  set_field_shown(LEVEL_RULES[LOW].field, m.calibration_mode || !high);

  const bool squelch = !(m.calibration_mode && j > CALIBRATION_SQUELCH_CHANNELS);
  set_field_shown(LEVEL_RULES[SQUELCH].field, squelch);
  for (const int f : SQUELCH_LABELS) set_both(f, &Field::attr, squelch ? GREEN : 0);
  set_both(LEVEL_RULES[SQUELCH].bar_field, &Field::attr2, squelch ? BAR2 : 0);

  set_levels(working(mode, j));
}

void toggle_display_base() {
  if (ctx->hex_base) {
    for (int id = 0; id < LEVELS; ++id) {
      const int v = level_from_hex(level_text[id]);
      level_byte[id] = static_cast<std::uint8_t>(v < 0 ? 0 : v);
    }
  } else {
    for (int id = 0; id < LEVELS; ++id)
      std::snprintf(level_text[id], sizeof level_text[id], "%02X", static_cast<unsigned>(level_byte[id]));
  }
  ctx->hex_base = !ctx->hex_base;
}

LevelSet shown_levels() {
  LevelSet l;
  for (int id = 0; id < LEVELS; ++id) {
    const int v = ctx->hex_base ? level_from_hex(level_text[id]) : level_byte[id];
    put(l, id, static_cast<std::uint8_t>(v < 0 ? 0 : v));
  }
  return l;
}

int leave_check() {
  const LevelSet now = shown_levels();
  const bool unsaved = std::memcmp(&now, &saved_levels, sizeof now) != 0;
  if (ctx->stop_requested()) {
    note_stop(unsaved);
    return 1;
  }
  if (!unsaved) return 1;

  FkeyArea saved{};
  fkeys_save(saved);
  key_map[KEYMAP_F1] = KEY_SWITCH_BASE;
  key_map[KEYMAP_F1 + 1] = KEY_WINDOW_NO;
  int key = KEY_BACK;
  if (form_open(&unsaved_form)) {
    form_draw(&unsaved_form);
    key_discard_typeahead();  // F1 here writes the channel: only a key pressed now answers
    key = form_run(&unsaved_form, 0);
    form_close(&unsaved_form);
  }
  fkeys_restore(saved);
  redisplay();
  if (ctx->stop_requested()) {
    note_stop(true);
    return 1;
  }
  if (key == KEY_SWITCH_BASE) return write_current_channel();
  return key == KEY_WINDOW_NO ? 1 : 0;
}

int write_current_channel() {
  const ChannelPosition at = position;
  const LevelSet w = shown_levels();
  const WriteOutcome outcome = write_channel_session(*ctx, at.mode, at.channel, w);
  if (outcome != WriteOutcome::written) return 0;
  saved_levels = w;
  return 1;
}

int run_channel_screen(MaintContext& context, const ChannelScreenOptions& options) {
  channel_screen_attach(context, options);
  const std::int8_t plus = key_map[KEYMAP_PLUS], minus = key_map[KEYMAP_MINUS];
  key_map[KEYMAP_PLUS] = KEY_STEP_UP;
  key_map[KEYMAP_MINUS] = KEY_STEP_DOWN;
  load_channel();
  title_draw(title_window, MAINT_MAKER, MAINT_PRODUCT, options.screen_name, options.screen_code);
  key_map[KEYMAP_F1 + 2] = KEY_SWITCH_BASE;

  int start = 0;
  const bool hex_open = form_open(&hex_form) != 0;
  const bool decimal_open = hex_open && form_open(&decimal_form) != 0;
  if (hex_open && decimal_open) {
    for (;;) {
      Form* form = active_channel_form();
      redisplay();
      const int key = form_run(form, options.restart_at_first_field ? 0 : start);
      start = current_field;
      if (key == KEY_SWITCH_BASE && !context.stop_requested()) {
        toggle_display_base();
        continue;
      }
      if (!leave_check()) continue;
      if (options.may_leave != nullptr && !context.stop_requested() && !options.may_leave(context))
        continue;
      break;
    }
  }
  if (decimal_open) form_close(&decimal_form);
  if (hex_open) form_close(&hex_form);
  key_map[KEYMAP_F1 + 2] = static_cast<std::int8_t>(KEY_F3);
  key_map[KEYMAP_PLUS] = plus;
  key_map[KEYMAP_MINUS] = minus;
  return 1;
}
