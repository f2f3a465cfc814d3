// The channels of a mode as a table, and one channel's own form.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "persedit/editor_screens.h"
#include "exchange/values.h"
#include "screen/field.h"
#include "screen/form.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/pc_keys.h"
#include "screen/window.h"

using namespace edit_screens;

// Draws and runs the editor's two channel screens: a table of one mode's channels, and a form for
// one channel opened from it. Both work on the Editor's shared mode, channel and top, so a channel
// reached by paging in the form is the one the table returns to. What is shown is read afresh from
// the session on each pass of a screen's loop. In the form, assignments() turns what is typed into
// "path=value" strings, and a receive code of 0 marks a channel as not in use.
std::string channel_row_text(const EditSession& session, int mode, int channel) {
  const JsonValue* ch = session.slot(mode, channel).rx_code != 0 ? channel_entry(session, mode, channel) : nullptr;
  if (ch == nullptr) return text_printf("%3d", channel);
  std::string options;
  const JsonValue* opts = ch->find("options");
  for (const ChannelOption& o : CHANNEL_OPTIONS) {
    const JsonValue* v = opts ? opts->find(o.key) : nullptr;
    // A missing option counts as off and still takes its place as a dot, so the letters stay in
    // the same columns from row to row.
    options += v && v->boolean ? o.letter : '.';
  }
  const JsonValue* tx = ch->find("tx");
  const JsonValue* tx_mhz = tx ? tx->find("mhz") : nullptr;
  // A transmit code of "0" means the channel does not transmit; both transmit columns are then
  // left blank, the tone included, even if a frequency is stored.
  const bool transmits = tx_mhz && shown(tx->find("code")) != "0";
  return text_printf("%3d %-8s %10s %10s %-7s %-7s %3s  %s", channel, shown(ch->find("name")).c_str(),
                     shown(value_at(ch, "rx.mhz")).c_str(), transmits ? shown(tx_mhz).c_str() : "",
                     tone_text(value_at(ch, "rx.tone")).c_str(),
                     transmits ? tone_text(value_at(ch, "tx.tone")).c_str() : "",
                     shown(ch->find("cct")).c_str(), options.c_str());
}

namespace {

// ---- the channel's own form ------------------------------------------------------------

class ChannelForm : public PathScreen {
 public:
  explicit ChannelForm(Editor& editor) : PathScreen(editor, "E2") {
    label(1, 3, "Channel", RED);
    place_ = Field{.flags = F_DISPLAY, .row = 1, .col = 11, .width = 20, .type = 'C', .attr = RED,
                   .attr2 = BRIGHT};
    fields_.push_back(place_);
    // push_back() copied place_, so later changes must go to the entry in fields_, found by this
    // index; show_place() does so.
    place_index_ = static_cast<int>(fields_.size() - 1);
    add("Name    :", 3, 3, 8, Kind::text, "name", "pe_name.hlp", false, true);
    add("Cct:", 3, 30, 3, Kind::number, "cct", "pe_cct.hlp");
    label(5, 19, "MHz");
    label(5, 33, "Tone type");
    label(5, 45, "Tone");
    add("Receive :", 6, 3, 10, Kind::rx_mhz, "rx.mhz", "pe_freq.hlp");
    // A tone is edited through two fields with the same path, one for the type and one for the
    // value. assignments() pairs them by kind and by the rx flag, so both fields of a side must
    // carry the same flag.
    add("", 6, 33, 1, Kind::tone_type, "rx.tone", "pe_tone.hlp", true);
    add("", 6, 45, 6, Kind::tone_value, "rx.tone", "pe_tone.hlp", true);
    add("Transmit:", 7, 3, 10, Kind::tx_mhz, "tx.mhz", "pe_freq.hlp");
    add("", 7, 33, 1, Kind::tone_type, "tx.tone", "pe_tone.hlp");
    add("", 7, 45, 6, Kind::tone_value, "tx.tone", "pe_tone.hlp");
    label(9, 3, "Options", RED);
    for (std::size_t i = 0; i < CHANNEL_OPTIONS.size(); ++i) {
      // Five options to a row, 12 columns apart: option 7 goes to row 11, column 27. Rows 10 and
      // 11 hold ten options; an eleventh would land on the label in row 12.
      const int row = 10 + static_cast<int>(i / 5);
      const int col = 3 + static_cast<int>(i % 5) * 12;
      add(CHANNEL_OPTIONS[i].label, row, col, 1, Kind::yes_no,
          std::string("options.") + CHANNEL_OPTIONS[i].key, "pe_opts.hlp");
    }
    label(12, 3, "Tone type: N none, F frequency (Hz), D digital code, I inverted code", CYAN);
    label(13, 3, "PgUp/PgDn: the channel before or after    F10: back to the table", CYAN);
    finish("pe_chan.hlp", key_labels({{1, " Help "}, {2, " Save "}, {9, "F Help"}, {10, " Back "}}));
  }

  // Shows channel (mode, channel) until the user goes back to the table.
  void run();

 private:
  // Built from the current mode and channel at each call, so the same bindings serve whichever
  // channel PgUp and PgDn bring up.
  std::string prefix() const override { return ed_.session.channel_path(ed_.mode, ed_.channel); }
  std::string text_of(const Binding& b) const override;
  std::vector<std::string> assignments(const Binding& b, const std::string& text, std::string& problem) override;
  void show_place();

  Field place_;
  int place_index_ = -1;
};

// A channel not in use shows blank fields and tone type N, whatever else its slot holds.
std::string ChannelForm::text_of(const Binding& b) const {
  const bool in_use = ed_.session.slot(ed_.mode, ed_.channel).rx_code != 0;
  const JsonValue* ch = in_use ? channel_entry(ed_.session, ed_.mode, ed_.channel) : nullptr;
  if (ch == nullptr) return b.kind == Kind::tone_type ? "N" : "";
  const JsonValue* v = value_at(ch, b.path);
  switch (b.kind) {
    case Kind::tx_mhz:
      // A channel that does not transmit shows a blank frequency; assignments() does the reverse
      // and stores a blank as 0.
      return shown(value_at(ch, "tx.code")) == "0" ? "" : shown(v);
    case Kind::tone_type: return std::string(1, tone_letter(v));
    case Kind::tone_value: return tone_value(v);
    default: return shown(v);
  }
}

// Gives the assignments that store `text` for the field. An empty list with `problem` set is a
// refusal; an empty list without it means that nothing can be stored yet, as when a tone type
// still lacks its value.
std::vector<std::string> ChannelForm::assignments(const Binding& b, const std::string& text, std::string& problem) {
  const std::string ch = prefix();
  const std::string path = ch + "." + b.path;
  // Index into pending_type_: 1 for the receive side, 0 for transmit.
  const std::size_t side = b.rx ? 1 : 0;
  // The value field of the same side, whose text goes with a new tone type.
  auto value_text = [&]() -> std::string {
    // Reads the text on the screen, not the session.
    for (const Binding& other : bindings_)
      if (other.kind == Kind::tone_value && other.rx == b.rx)
        return fields_[static_cast<std::size_t>(other.index)].buffer.data();
    return {};
  };
  auto tone = [&](char type, const std::string& value) -> std::vector<std::string> {
    if (type == 'N') return {path + ".type=\"none\""};
    if (value.empty()) {
      problem = "Type the tone's value, or N as its type for no tone";
      return {};
    }
    if (type == 'F') return {path + ".hz=" + value};
    // Leading zeros are dropped but one digit is kept: "023" is stored as 23 and "000" as 0.
    std::string code = value;
    while (code.size() > 1 && code[0] == '0') code.erase(0, 1);
    return {path + ".type=" + (type == 'I' ? "\"inverted\"" : "\"digital\""), path + ".code=" + code};
  };
  // The receive frequency decides whether a channel is in use, so it is the one field accepted on
  // an unused channel.
  if (b.kind != Kind::rx_mhz && ed_.session.slot(ed_.mode, ed_.channel).rx_code == 0) {
    problem = "The channel is not in use: type its receive frequency first";
    return {};
  }
  switch (b.kind) {
    case Kind::rx_mhz:
      // A blank or zero receive frequency empties the whole channel, not just this field. Text
      // that does not read as a number counts as 1 here, so that it is passed on as typed and not
      // taken for zero.
      if (text.empty() || decimal_number(text).value_or(1) == 0) return {ch + "=null"};
      return {path + "=" + text};
    case Kind::tx_mhz: return {path + "=" + (text.empty() ? "0" : text)};
    case Kind::tone_type: {
      if (text.empty()) return tone('N', "");
      std::vector<std::string> out = tone(text[0], text[0] == 'N' ? "" : value_text());
      // The type was chosen before its value. That is no error, so the problem set by tone() is
      // cleared and the type is kept until the value field is filled in.
      if (out.empty()) {
        problem.clear();
        pending_type_[side] = text[0];
        say("Now type the tone's value", false);
      }
      return out;
    }
    case Kind::tone_value: {
      // The type comes from the one waiting for a value, else from the type field on the screen.
      char type = pending_type_[side];
      if (type == 0) {
        for (const Binding& other : bindings_)
          if (other.kind == Kind::tone_type && other.rx == b.rx)
            type = fields_[static_cast<std::size_t>(other.index)].buffer[0];
      }
      // With no type chosen, a decimal point decides: "100.0" becomes a frequency, while "100"
      // becomes a digital code.
      if (type == 'N' || type == 0) type = text.find('.') != std::string::npos ? 'F' : 'D';
      // Clearing the value removes the tone, whatever its type was.
      if (text.empty()) return tone('N', "");
      return tone(type, text);
    }
    default: return PathScreen::assignments(b, text, problem);
  }
}

void ChannelForm::show_place() {
  const std::string place = ed_.session.record().radio_type == RADIO_STANDARD
                                ? text_printf("%d", ed_.channel)
                                : text_printf("%d of mode %d", ed_.channel, ed_.mode);
  field_set_text(fields_[static_cast<std::size_t>(place_index_)], place.c_str());
}

void ChannelForm::run() {
  KeyMapChange keys;
  plain_keys(keys)
      .set(KEYMAP_F1, KEY_WINDOW_HELP)
      .set(KEYMAP_F2, CODE_SAVE)
      .set(key_map_entry(SCAN_PGUP), CODE_PAGE_UP)
      .set(key_map_entry(SCAN_PGDN), CODE_PAGE_DOWN);
  if (!form_open(&form_)) return;
  int start = 0;
  for (;;) {
    // The whole form is filled again on each pass, since a key may have changed the channel;
    // `start` keeps the cursor on the same field, so one setting can be followed from channel to
    // channel.
    draw_title();
    show_place();
    fill();
    form_draw(&form_);
    const int key = form_run(&form_, start);
    start = form_.current_field;
    if (ed_.stopping() || key == KEY_BACK) break;
    const int last = ed_.session.channels_in(ed_.mode);
    if (key == CODE_SAVE) ed_.save(*this);
    if (key == CODE_PAGE_UP && ed_.channel > 1) --ed_.channel;
    if (key == CODE_PAGE_DOWN && ed_.channel < last) ++ed_.channel;
  }
  form_close(&form_);
}

// ---- the channels of a mode ---------------------------------------------------------------

class ChannelTable : public PathScreen {
 public:
  explicit ChannelTable(Editor& editor) : PathScreen(editor, "E1") {
    fields_.push_back(Field{.flags = F_DISPLAY, .row = 1, .col = 3, .width = 60, .type = 'C',
                            .attr = RED, .attr2 = BRIGHT});
    heading_index_ = 0;
    label(2, 3, " Ch Name         Rx MHz     Tx MHz Rx tone Tx tone Cct  Options", CYAN);
    for (int r = 0; r < PAGE_ROWS; ++r) {
      fields_.push_back(Field{.flags = F_NO_TYPING, .row = static_cast<std::uint8_t>(TABLE_FIRST_ROW + r),
                              .col = 3, .width = 70, .type = 'C', .attr = YELLOW, .attr2 = BRIGHT,
                              .help_file = "pe_row.hlp",
                              .text = "Enter: the channel's form   +/-: another mode   PgUp/PgDn: page",
                              .validator = [](void* t, Window*, void*, char*, std::int8_t key, int index) {
                                return static_cast<ChannelTable*>(t)->row_left(key, index);
                              }});
      // The rows are added one after another with nothing between them, so this index plus the row
      // number finds any row; row_left(), fill_rows() and run() rely on that.
      if (r == 0) first_row_index_ = static_cast<int>(fields_.size() - 1);
    }
    label(13, 3, "Options: T Tne  H Hi  Q Qx*  S Scn  L Lit  P P47  O Os  t ST  E Ste  X Txl", CYAN);
    finish("pe_table.hlp",
           key_labels({{1, " Help "}, {2, " Save "}, {3, "Insert"}, {4, "Delete"}, {5, " Copy "},
                       {6, "Paste "}, {7, "Radio "}, {8, "Signal"}, {9, "F Help"}, {10, " Back "}}));
  }

  // The editor's main screen: runs until the user leaves the editor.
  void run();
  // Down on the page's last row and Up on its first move the page by one channel, with the
  // cursor kept on its row (the field does not let it go), so the arrows go through the
  // whole mode; at the mode's first and last channel they stay.
  int row_left(int key, int index);

 private:
  void fill_rows();
  // Holds only while the channel lies on the page, which page() ensures before run() uses it.
  int row_of_channel() const { return first_row_index_ + (ed_.channel - ed_.top); }
  void page(int first);

  int heading_index_ = 0;
  int first_row_index_ = 1;
};

// Moves the page to start at `first`, kept within the mode, then pulls the channel onto the page.
// Callers may therefore pass values out of range. A mode shorter than a page starts at 1; the mode
// must have at least one channel.
void ChannelTable::page(int first) {
  const int count = ed_.session.channels_in(ed_.mode);
  ed_.top = std::clamp(first, 1, std::max(1, count - PAGE_ROWS + 1));
  ed_.channel = std::clamp(ed_.channel, ed_.top, std::min(count, ed_.top + PAGE_ROWS - 1));
}

int ChannelTable::row_left(int key, int index) {
  const int row = index - first_row_index_;
  const int count = ed_.session.channels_in(ed_.mode);
  // The key arrives as an int8_t, so the key constants are narrowed the same way before comparing.
  // ed_.top + PAGE_ROWS is the first channel below the page: there is something to scroll to only
  // if it exists.
  const bool down = key == static_cast<std::int8_t>(KEY_DOWN) && row == PAGE_ROWS - 1 && ed_.top + PAGE_ROWS <= count;
  const bool up = key == static_cast<std::int8_t>(KEY_UP) && row == 0 && ed_.top > 1;
  // At either end of the mode the cursor stays, rather than going round to the other end.
  if ((key == static_cast<std::int8_t>(KEY_DOWN) && ed_.top + row == count) ||
      (key == static_cast<std::int8_t>(KEY_UP) && ed_.top + row == 1)) {
    say(key == static_cast<std::int8_t>(KEY_DOWN) ? "This is the mode's last channel"
                                                  : "This is the mode's first channel");
    return 0;
  }
  // Moves within the page, and other keys, leave the row in the usual way.
  if (!down && !up) return 1;
  // Only the page moves here; ed_.channel is left behind until run() works it out from the
  // cursor's row. The rows are redrawn at once because form_run() has not returned.
  ed_.top += down ? 1 : -1;
  fill_rows();
  form_draw(&form_);
  return 0;
}

void ChannelTable::fill_rows() {
  const EditSession& s = ed_.session;
  const int count = s.channels_in(ed_.mode);
  const int last = std::min(count, ed_.top + PAGE_ROWS - 1);
  const std::string heading =
      s.record().radio_type == RADIO_STANDARD
          ? text_printf("Channels %d-%d of %d", ed_.top, last, count)
          : text_printf("Mode %d of %d    Channels %d-%d of %d", ed_.mode, s.modes(), ed_.top, last, count);
  field_set_text(fields_[static_cast<std::size_t>(heading_index_)], heading.c_str());
  for (int r = 0; r < PAGE_ROWS; ++r) {
    Field& f = fields_[static_cast<std::size_t>(first_row_index_ + r)];
    const int c = ed_.top + r;
    if (c <= count) {
      // Set again each time, because the row may have been made display-only for a shorter mode or
      // list.
      f.flags = F_NO_TYPING;
      field_set_text(f, channel_row_text(s, ed_.mode, c).c_str());
    } else {
      f.flags = F_DISPLAY;  // past the mode's last channel
      field_set_text(f, "");
    }
  }
}

void ChannelTable::run() {
  KeyMapChange keys;
  keys.function_key_defaults()
      .set(KEYMAP_F1, KEY_WINDOW_HELP)
      .set(KEYMAP_F2, CODE_SAVE)
      .set(KEYMAP_F3, CODE_INSERT)
      .set(KEYMAP_F3 + 1, CODE_DELETE)
      .set(KEYMAP_F5, CODE_COPY)
      .set(KEYMAP_F5 + 1, CODE_PASTE)
      .set(KEYMAP_F5 + 2, CODE_RADIO)
      .set(KEYMAP_F5 + 3, CODE_SIGNAL)
      .set(key_map_entry(CH_ENTER), CODE_OPEN)
      .set(KEYMAP_PLUS, CODE_NEXT_MODE)
      .set(KEYMAP_MINUS, CODE_PREV_MODE)
      .set(key_map_entry(SCAN_PGUP), CODE_PAGE_UP)
      .set(key_map_entry(SCAN_PGDN), CODE_PAGE_DOWN);
  if (!form_open(&form_)) return;
  for (;;) {
    draw_title();
    // Inserting, deleting or a change of mode may have altered the count, so the page and channel
    // are brought back into range before anything is drawn.
    page(ed_.top);
    fill_rows();
    form_draw(&form_);
    const int key = form_run(&form_, row_of_channel());
    if (ed_.stopping()) break;
    // The arrows move only the cursor, so the channel is taken from its row before any command
    // below uses it.
    if (form_.current_field >= first_row_index_ && form_.current_field < first_row_index_ + PAGE_ROWS)
      ed_.channel = ed_.top + (form_.current_field - first_row_index_);
    say("", false);
    const int count = ed_.session.channels_in(ed_.mode);
    switch (key) {
      case KEY_BACK:
        // The user may decline to leave; the loop then goes on.
        if (ed_.may_leave(*this)) {
          form_close(&form_);
          return;
        }
        break;
      case CODE_SAVE: ed_.save(*this); break;
      case CODE_OPEN: {
        ChannelForm channel(ed_);
        channel.run();
        // The form may have moved on to another channel: the page follows it.
        if (ed_.channel < ed_.top) page(ed_.channel);
        // Puts the channel on the page's last row. Without these two moves, page(ed_.top) at the
        // start of the loop would pull the channel back onto the old page.
        if (ed_.channel >= ed_.top + PAGE_ROWS) page(ed_.channel - PAGE_ROWS + 1);
        break;
      }
      case CODE_PAGE_UP:
        if (ed_.top == 1) say("This is the first page");
        // May fall below 1; page() corrects it. On the first page this takes the cursor to channel
        // 1.
        ed_.channel -= PAGE_ROWS;
        page(ed_.top - PAGE_ROWS);
        break;
      case CODE_PAGE_DOWN:
        if (ed_.top + PAGE_ROWS > count) say("This is the last page");
        else {
          // The last page is kept full. Were a page ten rows, with 25 channels and the top at 11,
          // the new top would be 16, not 21, and channel 14 would become 24.
          ed_.channel += PAGE_ROWS;
          page(ed_.top + PAGE_ROWS);
        }
        break;
      case CODE_NEXT_MODE:
      case CODE_PREV_MODE: {
        const int modes = ed_.session.modes();
        if (ed_.session.record().radio_type == RADIO_STANDARD) {
          say("A Standard radio has one list of channels and no modes");
          break;
        }
        // Goes round at both ends: of 3 modes, next from 3 gives 3 % 3 + 1 = 1, and previous from
        // 1 gives (1 + 3 - 2) % 3 + 1 = 3.
        ed_.mode = key == CODE_NEXT_MODE ? ed_.mode % modes + 1 : (ed_.mode + modes - 2) % modes + 1;
        ed_.top = ed_.channel = 1;
        break;
      }
      case CODE_INSERT:
        // An empty string means the change was made; otherwise it is the reason to show.
        if (const std::string why = ed_.session.insert_channel(ed_.mode, ed_.channel); !why.empty()) say(why);
        break;
      case CODE_DELETE:
        if (const std::string why = ed_.session.delete_channel(ed_.mode, ed_.channel); !why.empty()) say(why);
        break;
      case CODE_COPY:
        ed_.session.copy_channel(ed_.mode, ed_.channel);
        say(text_printf("Channel %d copied: F6 pastes it over the channel chosen", ed_.channel), false);
        break;
      case CODE_PASTE:
        if (const std::string why = ed_.session.paste_channel(ed_.mode, ed_.channel); !why.empty()) say(why);
        break;
      case CODE_SIGNAL: {
        run_signalling_screen(ed_);
        break;
      }
      case CODE_RADIO: {
        run_radio_screen(ed_);
        // The counts may have changed: the page and the channel stay within them.
        ed_.mode = std::min(ed_.mode, ed_.session.modes());
        break;
      }
      default: break;
    }
    // A stop may also come during a command or in a screen opened from here, so it is checked
    // again before redrawing.
    if (ed_.stopping()) break;
  }
  form_close(&form_);
}

}  // namespace

// Returns when the user leaves the editor or it is stopping, or at once if the form cannot be
// opened.
void edit_screens::run_channel_table(Editor& editor) {
  ChannelTable table(editor);
  table.run();
}
