/*
 * Lets the user view and change four levels of a radio channel (high power, low power, modulation
 * and squelch) and sends them to the radio. The same screen is built twice, as a form with hex
 * text entries and one with decimal byte entries; both stay open during a run and ctx_.hex_base
 * picks the one in use. load_channel fills the fields from position_, and paging, finding and
 * leaving first pass leave_check, which compares the shown levels with saved_levels_ and offers to
 * write them. entry_levels_ keeps what Restore sends back. An edited level sits in the active
 * form's storage until F3 carries it to the other form, so code that needs the current values goes
 * through shown_levels.
 */
#include "maint/channel_screen.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "common/personality.h"
#include "common/text.h"
#include "maint/context.h"
#include "maint/screens.h"
#include "maint/write_back.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

constexpr std::uint8_t BAR2 = 0x70;

// The key map turns these keys into private codes. The validator receives its key as an int8_t, so
// the step codes must stay within -128 to 127.
constexpr int KEY_STEP_UP = -29;    // '+' while the screen runs
constexpr int KEY_STEP_DOWN = -28;  // '-'
// One code has two meanings: switch the number base in run, and "yes" in the two windows. Each
// window therefore installs its own key map before form_run and restores the old one before the
// channel form reads keys again.
constexpr int KEY_SWITCH_BASE = -36;  // F3 while the screen runs; F1 in its windows
constexpr int KEY_WINDOW_NO = -35;    // F2 in its windows

constexpr const char* LEVEL_PROMPT = "+ increments, - decrements, or enter number";

using Level = ChannelScreen::Level;
constexpr int LEVELS = ChannelScreen::LEVELS;

// One level's entry limits, bar size and refusal texts.
struct LevelRule {
  ChannelField field;      // entry field
  ChannelField bar_field;  // field showing its bar
  // Inclusive upper limit, and also the value a step down from 0 wraps to.
  int largest;
  // Cells filled by draw_bar. It must exceed the largest index bar_marker can give: 255 marks cell
  // 51, so 52 cells are needed, and modulation 31 marks cell 31 of 32.
  int bar_cells;
  const char* hex_message;
  const char* decimal_message;
};

// Indexed by Level id, so the rows must stay in the order of those ids.
constexpr LevelRule LEVEL_RULES[LEVELS] = {
    {ChannelField::high, ChannelField::high_bar, 255, 52, "TX high power level is out of range  00-FF",
     "TX high power level is out of range  00-255"},
    {ChannelField::low, ChannelField::low_bar, 255, 52, "TX low power level is out of range  00-FF",
     "TX low power level is out of range  00-255"},
    {ChannelField::modulation, ChannelField::modulation_bar, 31, 32,
     "TX modulation level is out of range  00-1F", "TX modulation level is out of range  00-31"},
    {ChannelField::squelch, ChannelField::squelch_bar, 248, 52, "Squelch level is out of range  00-F8",
     "Squelch level is out of range  00-248"},
};
// The labels around the squelch entry, dimmed with it.
constexpr ChannelField SQUELCH_LABELS[] = {ChannelField::squelch_min, ChannelField::squelch_label,
                                           ChannelField::squelch_max};
// Squelch stays editable on the calibration channels 1 to 3 only.
constexpr int CALIBRATION_SQUELCH_CHANNELS = 3;

// An id other than the three named ones counts as squelch, here and in put, so the two must change
// together if a level is added.
std::uint8_t get(const LevelSet& l, int id) {
  switch (id) {
    case Level::HIGH: return l.high_power;
    case Level::LOW: return l.low_power;
    case Level::MODULATION: return l.modulation;
    default: return l.squelch;
  }
}
void put(LevelSet& l, int id, std::uint8_t v) {
  switch (id) {
    case Level::HIGH: l.high_power = v; break;
    case Level::LOW: l.low_power = v; break;
    case Level::MODULATION: l.modulation = v; break;
    default: l.squelch = v; break;
  }
}

// The forms carry their screen as a void pointer, set from `this` in the build methods. Callbacks
// without captures get back to the object through this cast, so a form used with them must have a
// ChannelScreen as its context.
ChannelScreen& screen_of(void* context) { return *static_cast<ChannelScreen*>(context); }

Field shown(int row, int col, int width, char type, std::uint8_t attr, std::uint8_t attr2,
            void* value, std::uint8_t extra = 0) {
  // Braced initialisation refuses to narrow an int, hence the casts; row, column and width must
  // fit in a byte.
  return {.flags = static_cast<std::uint8_t>(F_DISPLAY | extra), .row = static_cast<std::uint8_t>(row),
          .col = static_cast<std::uint8_t>(col), .width = static_cast<std::uint8_t>(width),
          .type = type, .attr = attr, .attr2 = attr2, .value = value};
}

void show(const char* text) { message_box(MESSAGE_ATTR, text, MSG_CONTINUE); }

}  // namespace

// Called once per base with the same sequence of fields, so a field has the same index in both
// forms; level_of_field and the start field in run depend on that. The fields point into this
// object's members, so the object must not move while the forms exist.
void ChannelScreen::build_channel_form(LevelForm& f, bool hex) {
  using F = ChannelField;
  FieldTable<F>& t = f.fields;
  // An editable level. The hex form binds two characters of text, the decimal form binds the byte
  // itself, three digits wide except for modulation, whose limit of 31 needs two.
  const auto entry = [&](int row, int col, int id, const char* help) {
    return Field{.flags = F_COMMIT | F_UPPER, .row = static_cast<std::uint8_t>(row),
                 .col = static_cast<std::uint8_t>(col),
                 .width = static_cast<std::uint8_t>(hex ? 2 : (id == Level::MODULATION ? 2 : 3)),
                 .type = hex ? 'C' : 'B', .attr = YELLOW, .attr2 = YELLOW2,
                 .value = hex ? static_cast<void*>(level_text_[id]) : static_cast<void*>(&level_byte_[id]),
                 .help_file = help, .text = LEVEL_PROMPT,
                 .validator = [](void* s, Window*, void*, char* text, std::int8_t key, int index) {
                   return screen_of(s).level_check(text, key, index);
                 },
                 .accepts = hex ? HEX_DIGITS : nullptr};
  };
  t.add(F::title, shown(1, 30, 20, 'C', RED, 0, title_text_, hex ? F_UPPER : 0));
  t.add(maint_label(3, 4, "Mode:"));
  t.add(F::mode, shown(3, 10, 2, 'B', YELLOW, YELLOW2, &shown_mode_, F_COMMIT));
  t.add(maint_label(3, 14, "Chan:"));
  t.add(F::channel, shown(3, 20, 2, 'B', YELLOW, YELLOW2, &shown_channel_));
  t.add(maint_label(3, 26, "Min"));
  t.add(maint_label(3, 42, "Pwr Hgh:"));
  t.add(F::high, entry(3, 51, Level::HIGH, "pwr_hi.hlp"));
  t.add(maint_label(3, 75, "Max"));
  t.add(F::high_bar, shown(4, 26, 52, 'C', 0, BAR2, bars_[Level::HIGH]));
  t.add(maint_label(5, 4, "Name:"));
  t.add(F::name, shown(5, 10, 8, 'C', YELLOW, YELLOW2, channel_name_, F_UPPER));
  t.add(maint_label(6, 26, "Min"));
  t.add(maint_label(6, 42, "Pwr Low:"));
  t.add(F::low, entry(6, 51, Level::LOW, "pwr_lo.hlp"));
  t.add(maint_label(6, 75, "Max"));
  t.add(maint_label(7, 6, "Tx:"));
  t.add(F::tx, shown(7, 10, 9, 'D', YELLOW, YELLOW2, &tx_mhz_));
  t.add(F::low_bar, shown(7, 26, 52, 'C', 0, BAR2, bars_[Level::LOW]));
  t.add(maint_label(9, 6, "Rx:"));
  t.add(F::rx, shown(9, 10, 9, 'D', YELLOW, YELLOW2, &rx_mhz_));
  t.add(maint_label(9, 36, "Min"));
  t.add(maint_label(9, 46, "Mod:"));
  t.add(F::modulation, entry(9, 51, Level::MODULATION, "modul.hlp"));
  t.add(maint_label(9, 65, "Max"));
  t.add(F::modulation_bar, shown(10, 36, 32, 'C', 0, BAR2, bars_[Level::MODULATION]));
  t.add(maint_label(11, 3, "Power:"));
  t.add(F::power, shown(11, 10, 4, 'C', YELLOW, YELLOW2, power_label_));
  t.add(F::squelch_min, maint_label(12, 26, "Min"));
  t.add(F::squelch_label, maint_label(12, 43, "Sq Opn:"));
  t.add(F::squelch, entry(12, 51, Level::SQUELCH, "sq_opn.hlp"));
  t.add(F::squelch_max, maint_label(12, 74, "Max"));
  // One column narrower than the cells drawn for it, yet the marker stays visible: the largest
  // squelch, 248, gives 248 / 5 = 49 with remainder 3, rounded up to cell 50, the last of the 51
  // columns.
  t.add(F::squelch_bar, shown(13, 26, 51, 'C', 0, BAR2, bars_[Level::SQUELCH]));

  const SoftKeyHandler accept = [](void* s, char*, int, Form*, int) { return screen_of(s).accept_channel(); };
  const SoftKeyHandler find = [](void* s, char*, int, Form*, int) { return screen_of(s).find_channel(); };
  const SoftKeyHandler restore = [](void* s, char*, int, Form*, int) { return screen_of(s).restore_channel(); };
  // F3 has a label, naming the base it switches to, but no handler: its mapped code ends form_run
  // and run does the switch, because that means changing to the other form.
  f.form = Form{.top = 5, .left = 0, .bottom = 20, .right = 79,
                .key_labels = key_labels({{1, "Accept"}, {2, opts_.find ? " Find " : ""},
                                          {3, hex ? "Decmal" : " Hex  "}, {7, "Restre"},
                                          {9, " Help "}, {10, " Back "}}),
                .key_handlers = key_handlers({{1, accept}, {2, opts_.find ? find : nullptr}, {7, restore}}),
                .fields = t.finish(), .help_file = opts_.help_file,
                .page_handler = [](void* s, char*, int key, Form*, int) { return screen_of(s).page_channel(key); },
                .context = this};
}

// The unsaved-data window.
void ChannelScreen::build_unsaved_window() {
  unsaved_fields_ = {{
      maint_label(2, 2, "CAUTION:  The data has not been saved to the"),
      maint_label(3, 12, "radio, Press F1 to save the data to"),
      maint_label(4, 12, "the radio."),
      maint_label(7, 15, "Save data to radio:  Press F1"),
      maint_label(8, 5, "Continue without saving data:  Press F2"),
      maint_label(9, 16, "Return to channel:  Press F10"),
      {.flags = F_NO_TYPING, .row = 9, .col = 46, .width = 1, .type = 'C'},
  }};
  unsaved_form_ = Form{.top = 7, .left = 15, .bottom = 18, .right = 64,
                       .key_labels = key_labels({{1, " Yes  "}, {2, "  No  "}, {9, " Help "}, {10, " Back "}}),
                       .fields = unsaved_fields_, .context = this};
}

// The Find Mode/Channel window.
void ChannelScreen::build_find_window() {
  // The two entries are bound to bytes, but find_channel reads the numbers from the entry buffers,
  // where values above 255 are still whole.
  FieldTable<FindField>& t = find_fields_;
  t.add(maint_label(1, 12, "Find Mode/Channel", RED));
  t.add(maint_label(3, 6, "Mode:"));
  t.add(FindField::mode,
        {.flags = F_COMMIT, .row = 3, .col = 13, .width = 2, .type = 'B', .attr = YELLOW,
         .attr2 = YELLOW2, .value = &find_mode_, .help_file = "recmode.hlp", .text = "Enter mode number"});
  t.add(maint_label(3, 21, "Channel:"));
  t.add(FindField::channel,
        {.flags = F_COMMIT, .row = 3, .col = 31, .width = 3, .type = 'B', .attr = YELLOW,
         .attr2 = YELLOW2, .value = &find_channel_number_, .help_file = "rec_chan.hlp",
         .text = "Enter channel number"});
  t.add(maint_label(6, 6, "Are you sure? - Yes, Press F1"));
  t.add(maint_label(7, 23, "No, Press F2"));
  find_form_ = Form{.top = 8, .left = 20, .bottom = 17, .right = 60,
                    .key_labels = key_labels({{1, " Yes  "}, {2, "  No  "}, {9, " Help "}, {10, " Back "}}),
                    .fields = t.finish(), .help_file = "find.hlp", .context = this};
}

// opts_ must be set before the forms are built, since build_channel_form reads its find option and
// help file.
ChannelScreen::ChannelScreen(MaintContext& context, ChannelScreenOptions options, ChannelPosition start)
    : ctx_(context), opts_(std::move(options)), position_(start) {
  std::snprintf(title_text_, sizeof title_text_, "%s", opts_.title);
  build_channel_form(hex_, true);
  build_channel_form(decimal_, false);
  build_unsaved_window();
  build_find_window();
}

// run closes the channel forms itself on its normal way out, so this relies on a closed form
// having a null window.
ChannelScreen::~ChannelScreen() {
  // A form still open (a way out the run did not expect) gives its window back.
  for (Form* f : {&hex_.form, &decimal_.form, &unsaved_form_, &find_form_})
    if (f->window != nullptr) form_close(f);
}

EditModel& ChannelScreen::model() { return ctx_.model; }

// Returns a reference into the model, so assigning to it changes the stored working levels at
// once.
LevelSet& ChannelScreen::working(int mode, int channel) {
  return model().working_levels[static_cast<std::size_t>(level_index(mode, channel))];
}

// Limits paging to mode 1 when the option asks for it.
int ChannelScreen::mode_count() const { return opts_.within_mode_1 ? 1 : ctx_.model.record.mode_count; }
// Modes count from 1 and the array from 0, so callers must have checked the mode first. A result
// of 0 marks a mode that paging skips.
int ChannelScreen::last_used(int mode) const {
  return ctx_.model.last_used_channel[static_cast<std::size_t>(mode - 1)];
}

// Fills the whole bar, then overwrites one cell with the marker. bars_[id] needs room for the
// cells plus the NUL, and the change appears only after a redisplay.
void ChannelScreen::draw_bar(int id, int value) {
  const int cells = LEVEL_RULES[id].bar_cells;
  std::memset(bars_[id], BAR_CELL, static_cast<std::size_t>(cells));
  bars_[id][cells] = '\0';
  bars_[id][bar_marker(id == Level::MODULATION, value)] = static_cast<char>(BAR_MARKER);
}

// Writes both the hex text and the byte, so that the two forms agree whichever is active.
void ChannelScreen::set_level(int id, std::uint8_t v) {
  std::snprintf(level_text_[id], sizeof level_text_[id], "%02X", static_cast<unsigned>(v));
  level_byte_[id] = v;
}

void ChannelScreen::set_levels(const LevelSet& l) {
  for (int id = 0; id < LEVELS; ++id) {
    set_level(id, get(l, id));
    draw_bar(id, get(l, id));
  }
  // Both baselines start from the loaded levels: nothing counts as unsaved, and Restore returns to
  // this point. Later successful writes move saved_levels_ alone.
  entry_levels_ = saved_levels_ = l;
}

// In both forms: the field is edited (yellow) or hidden (black on black, not focusable).
void ChannelScreen::set_field_shown(ChannelField name, bool editable) {
  for (LevelForm* lf : {&hex_, &decimal_}) {
    Field& f = lf->fields[name];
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

// The member pointer chooses which colour of the field is set, attr or attr2.
void ChannelScreen::set_attr(ChannelField name, std::uint8_t Field::*member, std::uint8_t v) {
  hex_.fields[name].*member = v;
  decimal_.fields[name].*member = v;
}

Form& ChannelScreen::active_form() { return ctx_.hex_base ? hex_.form : decimal_.form; }

// form_fill reloads the entry buffers from the bound values, so values must be stored before this
// call and the drawing comes last.
void ChannelScreen::redisplay() {
  Form* form = &active_form();
  form_blank(form);
  form_fill(form);
  form_draw(form);
}

int ChannelScreen::convert(const char* text) const {
  return ctx_.hex_base ? level_from_hex(text) : level_from_decimal(text);
}

// Looking in the hex form is enough, as field indexes are the same in both. Gives -1 for a field
// that is not a level entry.
int ChannelScreen::level_of_field(int index) {
  for (int id = 0; id < LEVELS; ++id)
    if (hex_.fields.index(LEVEL_RULES[id].field) == index) return id;
  return -1;
}

// Validator of the level entries: 1 accepts the field, 0 refuses it. The text is range checked
// before a step is applied, so + and - work from a valid number.
int ChannelScreen::level_check(char* text, std::int8_t key, int index) {
  const int id = level_of_field(index);
  if (id < 0) return 1;
  const LevelRule& rule = LEVEL_RULES[id];
  int v = convert(text);
  if (v < 0 || v > rule.largest) {
    show(ctx_.hex_base ? rule.hex_message : rule.decimal_message);
    return 0;
  }
  const bool step = key == KEY_STEP_UP || key == KEY_STEP_DOWN;
  // Steps wrap at both ends: squelch 248 goes up to 0, and 0 goes down to 248.
  if (key == KEY_STEP_UP) v = v + 1 > rule.largest ? 0 : v + 1;
  if (key == KEY_STEP_DOWN) v = v - 1 < 0 ? rule.largest : v - 1;
  // Only a step stores its result here; a typed number is just checked and shown on the bar.
  if (step) set_level(id, static_cast<std::uint8_t>(v));
  draw_bar(id, v);
  redisplay();
  // A step returns 0 although it succeeded: the new value is already stored and drawn, and the old
  // text must not be accepted over it.
  return step ? 0 : 1;
}

// The result does not tell whether the write worked. After a failure saved_levels_ is unchanged,
// so leave_check still sees the levels as unsaved.
int ChannelScreen::accept_channel() {
  write_current_channel();
  return 1;
}

// Goes back to the levels loaded with the channel, past any number of accepted writes: load 80,
// accept 90, accept 95, and Restore sends 80.
int ChannelScreen::restore_channel() {
  const ChannelPosition at = position_;
  const LevelSet w = entry_levels_;
  // The screen shows the levels of entry again whatever the write's outcome; a failure
  // has been shown, and the working levels keep what was last sent.
  write_channel_session(ctx_, at.mode, at.channel, w);
  working(at.mode, at.channel) = w;
  set_levels(w);
  redisplay();
  return 1;
}

// Moves to another channel and shows it.
void ChannelScreen::go_to(int mode, int channel) {
  // The position must be set before load_channel, which reads it. Callers run leave_check first,
  // because loading replaces the shown levels and both baselines.
  position_ = {mode, channel};
  load_channel();
  redisplay();
}

// Moves within the mode first, then across modes: up to the last used channel of the nearest lower
// mode that has one, down to channel 1 of the nearest higher one.
int ChannelScreen::page_channel(int key) {
  const int m = position_.mode, j = position_.channel;
  if (key == KEY_PGUP) {
    // Tested before leave_check, so the user is not asked about unsaved levels when there is
    // nowhere to go.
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
    // Modes without used channels are passed over: from mode 3 channel 1, with mode 2 empty and 16
    // the last used channel of mode 1, this goes to mode 1 channel 16.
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

// Unsaved levels are settled before the window opens. The window then repeats until the numbers
// are valid or the user gives up, and the position changes only for a valid pair.
int ChannelScreen::find_channel() {
  if (!leave_check()) return 0;
  find_mode_ = static_cast<std::uint8_t>(position_.mode);
  find_channel_number_ = static_cast<std::uint8_t>(position_.channel);
  KeyMapChange keys;
  keys.function_key_defaults().set(KEYMAP_F1, KEY_SWITCH_BASE).set(KEYMAP_F2, KEY_WINDOW_NO);
  Field& mode_entry = find_fields_[FindField::mode];
  Field& channel_entry = find_fields_[FindField::channel];
  bool again = false;
  for (;;) {
    // If the window cannot open, the current channel simply stays.
    if (!form_open(&find_form_)) break;
    // The entries come back as typed after a refusal (a byte would not hold "300").
    const auto typed_mode = mode_entry.buffer;
    const auto typed_channel = channel_entry.buffer;
    form_blank(&find_form_);
    form_fill(&find_form_);
    // form_fill has just loaded the bytes, which would show a refused 300 as 44 (300 - 256), so
    // the typed text is put back over them.
    if (again) {
      mode_entry.buffer = typed_mode;
      channel_entry.buffer = typed_channel;
    }
    form_draw(&find_form_);
    const int key = form_run(&find_form_, 0);
    form_close(&find_form_);
    // Anything but F1 leaves the channel as it was, and so does a stop request, even when F1 was
    // pressed.
    if (key != KEY_SWITCH_BASE || ctx_.stop_requested()) break;
    // The numbers as typed: the entry bytes keep only the low 8 bits of a larger number.
    const int mode = level_from_decimal(mode_entry.buffer.data());
    const int channel = level_from_decimal(channel_entry.buffer.data());
    const char* problem = nullptr;
    // An empty entry converts to 0 and is refused here. The order of the tests matters: last_used
    // indexes an array by mode, so it may be called only after both mode limits have been checked.
    if (mode == 0 || channel == 0) {
      problem = "Invalid mode or channel number.";
    } else if (mode > model().record.mode_count) {
      problem = "Invalid mode number.";
    } else if (channel > last_used(mode)) {
      problem = "Invalid channel number.";
    }
    if (problem == nullptr) {
      // No redisplay here, because the one after the loop shows the new channel and also repaints
      // the form after the window has closed.
      position_ = {mode, channel};
      load_channel();
      break;
    }
    show(problem);
    again = true;
  }
  keys.restore();
  redisplay();
  return 1;
}

// What a stopped run tells the user about the channel on the screen.
void ChannelScreen::note_stop(bool unsaved) {
  // A warning about unwritten levels replaces any earlier report, while the result of the last
  // write only fills an empty one, so it cannot hide such a warning.
  if (unsaved) {
    ctx_.stop_report = text_printf("Mode %d channel %d: the changed levels were NOT written to the radio.",
                                   position_.mode, position_.channel);
  } else if (ctx_.stop_report.empty()) {
    ctx_.stop_report = ctx_.last_write;
  }
}

// Sets everything the two forms show for position_, but does not draw; the caller redisplays.
void ChannelScreen::load_channel() {
  EditModel& m = model();
  const int mode = position_.mode, j = position_.channel;
  const ChannelSlot& slot = mode_slot(m.record, mode, j);
  shown_mode_ = static_cast<std::uint8_t>(mode);
  shown_channel_ = static_cast<std::uint8_t>(j);
  std::snprintf(channel_name_, sizeof channel_name_, "%.8s", slot.name);
  tx_mhz_ = frequency_mhz(slot.tx_code, m.record.band, (slot.slot_flags & SLOT_TX_6K25) != 0);
  // Read as a signed 16-bit number, so code 0 and codes from 0x8000 up, such as 0xFFFF (-1), show
  // 0.0 instead of a computed frequency.
  rx_mhz_ = static_cast<std::int16_t>(slot.rx_code) > 0
                ? frequency_mhz(slot.rx_code, m.record.band, (slot.slot_flags & SLOT_RX_6K25) != 0)
                : 0.0;

  // In calibration mode both power entries can be edited. Otherwise just one can, chosen by the
  // tone flag.
  const bool high = m.calibration_mode || (slot.tx_tone & TX_TONE_HI) != 0;
  std::snprintf(power_label_, sizeof power_label_, "%s", high ? "HIGH" : "LOW ");
  set_field_shown(ChannelField::high, high);
  set_field_shown(ChannelField::low, m.calibration_mode || !high);

  // On calibration channel 4, for example, the squelch entry, its labels and its bar all turn
  // black.
  const bool squelch = !(m.calibration_mode && j > CALIBRATION_SQUELCH_CHANNELS);
  set_field_shown(ChannelField::squelch, squelch);
  for (const ChannelField f : SQUELCH_LABELS) set_attr(f, &Field::attr, squelch ? GREEN : 0);
  set_attr(ChannelField::squelch_bar, &Field::attr2, squelch ? BAR2 : 0);

  // Hidden levels are loaded too, so shown_levels returns them unchanged and a write sends them
  // along with the edited ones.
  set_levels(working(mode, j));
}

// Carries the values from the active form's storage to the other's: text "1F" becomes byte 31, and
// byte 31 becomes "1F". Text that is not hex becomes 0.
void ChannelScreen::toggle_display_base() {
  if (ctx_.hex_base) {
    for (int id = 0; id < LEVELS; ++id) {
      const int v = level_from_hex(level_text_[id]);
      level_byte_[id] = static_cast<std::uint8_t>(v < 0 ? 0 : v);
    }
  } else {
    for (int id = 0; id < LEVELS; ++id)
      std::snprintf(level_text_[id], sizeof level_text_[id], "%02X", static_cast<unsigned>(level_byte_[id]));
  }
  // Flipped last, since the conversion above depends on the base still in use.
  ctx_.hex_base = !ctx_.hex_base;
}

// Reads the storage of the active form only; the other may still hold values from before the
// latest edits.
LevelSet ChannelScreen::shown_levels() const {
  LevelSet l;
  for (int id = 0; id < LEVELS; ++id) {
    const int v = ctx_.hex_base ? level_from_hex(level_text_[id]) : level_byte_[id];
    put(l, id, static_cast<std::uint8_t>(v < 0 ? 0 : v));
  }
  return l;
}

// Returns 1 when the caller may leave the channel and 0 when it must stay.
int ChannelScreen::leave_check() {
  const LevelSet now = shown_levels();
  // Compares the structs byte for byte, so LevelSet must hold nothing that put does not fill,
  // padding included; otherwise equal levels could look changed.
  const bool unsaved = std::memcmp(&now, &saved_levels_, sizeof now) != 0;
  // A stop request skips the question and lets the caller go, leaving only a report of what was
  // not written.
  if (ctx_.stop_requested()) {
    note_stop(unsaved);
    return 1;
  }
  if (!unsaved) return 1;

  KeyMapChange keys;
  keys.function_key_defaults().set(KEYMAP_F1, KEY_SWITCH_BASE).set(KEYMAP_F2, KEY_WINDOW_NO);
  // The answer if the window cannot open: the user stays on the channel and the edits are kept.
  int key = KEY_BACK;
  if (form_open(&unsaved_form_)) {
    form_draw(&unsaved_form_);
    key_discard_typeahead();  // F1 here writes the channel: only a key pressed now answers
    key = form_run(&unsaved_form_, 0);
    form_close(&unsaved_form_);
  }
  keys.restore();
  redisplay();
  // Tested before the key is acted on, so nothing has been written at this point and the report
  // can say so.
  if (ctx_.stop_requested()) {
    note_stop(true);
    return 1;
  }
  // Passes on the result of the write: if it fails, the user stays on the channel with the edits
  // still shown.
  if (key == KEY_SWITCH_BASE) return write_current_channel();
  // F2 leaves without storing the edits in the working levels; any other key stays.
  return key == KEY_WINDOW_NO ? 1 : 0;
}

// Returns 1 only if the radio was written. The levels are copied before the session, so
// saved_levels_ becomes exactly what was sent.
int ChannelScreen::write_current_channel() {
  const ChannelPosition at = position_;
  const LevelSet w = shown_levels();
  const WriteOutcome outcome = write_channel_session(ctx_, at.mode, at.channel, w);
  if (outcome != WriteOutcome::written) return 0;
  saved_levels_ = w;
  return 1;
}

// Repeats until a key other than F3 ends the form and leaving is allowed. Paging, finding,
// accepting and restoring happen inside form_run through the form's handlers.
int ChannelScreen::run() {
  KeyMapChange keys;
  keys.set(KEYMAP_PLUS, KEY_STEP_UP).set(KEYMAP_MINUS, KEY_STEP_DOWN);
  load_channel();
  title_draw(title_window, MAINT_MAKER, MAINT_PRODUCT, opts_.screen_name, opts_.screen_code);
  keys.set(KEYMAP_F3, KEY_SWITCH_BASE);

  int start = 0;
  // Both forms are opened up front so that F3 only changes which one is drawn. If either fails to
  // open, the loop is skipped and only what was opened is closed.
  const bool hex_open = form_open(&hex_.form) != 0;
  const bool decimal_open = hex_open && form_open(&decimal_.form) != 0;
  if (hex_open && decimal_open) {
    for (bool first = true;; first = false) {
      Form* form = &active_form();
      redisplay();
      // Keys typed while the radio was read (or, in Calibration, written) would step and
      // write levels nobody had seen yet: only keys pressed once the channel shows count.
      if (first) key_discard_typeahead();
      // Starts at the field last used, so switching the base keeps the user's place, unless the
      // option asks for the first field.
      const int key = form_run(form, opts_.restart_at_first_field ? 0 : start);
      start = form->current_field;
      // With a stop requested, F3 is not a switch but falls through to leave_check, which writes
      // the report and lets the loop end.
      if (key == KEY_SWITCH_BASE && !ctx_.stop_requested()) {
        toggle_display_base();
        continue;
      }
      if (!leave_check()) continue;
      // Asked only after unsaved levels are settled, and not at all on a stop request, which must
      // not be held up.
      if (opts_.may_leave && !ctx_.stop_requested() && !opts_.may_leave()) continue;
      break;
    }
  }
  if (decimal_open) form_close(&decimal_.form);
  if (hex_open) form_close(&hex_.form);
  return 1;
}

int run_channel_screen(MaintContext& context, const ChannelScreenOptions& options) {
  ChannelScreen screen(context, options);
  return screen.run();
}

// Cell index of the marker. Modulation has one cell per value; the others have one per five,
// rounded to the nearest: 127 gives 25, 128 gives 26 and 255 gives 51.
int bar_marker(bool modulation, int value) {
  if (modulation) return value < 0 ? 0 : (value > 31 ? 31 : value);
  if (value < 0) value = 0;
  if (value > 255) value = 255;
  return value / 5 + (value % 5 > 2 ? 1 : 0);
}

// Empty text gives 0, and a character that is not a hex digit, a blank included, gives -1.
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

// Stops at the first character that is not a digit, so "12 " gives 12, while empty text or a
// leading blank gives 0. Unlike the hex version it has no error result.
int level_from_decimal(const char* text) {
  int v = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    // Ends long input early with a number above every level limit, so callers refuse it and the
    // multiplication cannot overflow.
    if (v > 99999) return 100000;
    v = v * 10 + (*p - '0');
  }
  return v;
}

