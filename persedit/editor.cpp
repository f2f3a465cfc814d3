#include "persedit/editor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "exchange/json.h"
#include "persedit/values.h"
#include "screen/field.h"
#include "screen/form.h"
#include "screen/frame.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/pc_keys.h"
#include "screen/screen_backend.h"
#include "screen/stop_aware_keys.h"
#include "screen/window.h"

namespace {

constexpr std::uint8_t GREEN = 0x02;
constexpr std::uint8_t CYAN = 0x03;
constexpr std::uint8_t RED = 0x04;
constexpr std::uint8_t YELLOW = 0x06;
constexpr std::uint8_t BRIGHT = 0x08;

// What the editor's keys give while its screens run (form exit codes).
constexpr int CODE_SAVE = -20;       // F2
constexpr int CODE_INSERT = -21;     // F3
constexpr int CODE_DELETE = -22;     // F4
constexpr int CODE_COPY = -23;       // F5
constexpr int CODE_PASTE = -24;      // F6
constexpr int CODE_RADIO = -25;      // F7
constexpr int CODE_SIGNAL = -26;     // F8
constexpr int CODE_OPEN = -27;       // Enter on a channel of the table
constexpr int CODE_NEXT_MODE = -28;  // +
constexpr int CODE_PREV_MODE = -29;  // -
constexpr int CODE_PAGE_UP = -35;    // PgUp
constexpr int CODE_PAGE_DOWN = -36;  // PgDn
constexpr int CODE_LEAVE = -39;      // F2 of the unsaved-changes window: leave without saving

// A window over the table takes the keys as they are: + and - typed, Enter and the page
// keys as the field editor has them, F1 to F10 as their defaults.
KeyMapChange& plain_keys(KeyMapChange& keys) {
  keys.function_key_defaults();
  for (const int entry : {key_map_entry(CH_ENTER), key_map_entry(SCAN_PGUP), key_map_entry(SCAN_PGDN),
                          KEYMAP_PLUS, KEYMAP_MINUS})
    keys.set(entry, KEY_MAP_DEFAULTS[static_cast<std::size_t>(entry)]);
  return keys;
}

// Rows of every screen's window (screen rows 5 to 21): the message line above the prompt.
constexpr int MESSAGE_ROW = 14;
constexpr int TEXT_WIDTH = 76;
constexpr int TABLE_FIRST_ROW = 3;
constexpr int PAGE_ROWS = 10;

constexpr const char* SCREEN_NAME = "Personality";

// The channel options in the order of the table's letters.
struct ChannelOption {
  const char* key;    // in the JSON form
  const char* label;  // on the channel's form
  char letter;        // in the table
};
constexpr std::array<ChannelOption, 10> CHANNEL_OPTIONS = {{
    {"tne", "Tne", 'T'}, {"hi", "Hi", 'H'}, {"qx_star", "Qx*", 'Q'}, {"scn", "Scn", 'S'},
    {"lit", "Lit", 'L'}, {"p47", "P47", 'P'}, {"os", "Os", 'O'}, {"st", "ST", 't'},
    {"ste", "Ste", 'E'}, {"txl", "Txl", 'X'},
}};

// A text as a JSON string, as the JSON form writes one.
std::string quoted(std::string_view s) {
  std::string text = json_text(json_string(std::string(s)));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A reason of the reader as the message line says it: without the channel's place in the
// listing, which the screen shows already.
std::string reason_shown(const std::string& reason) {
  std::string r = reason;
  if (r.starts_with("channels[")) {
    if (const auto colon = r.find(": "); colon != std::string::npos) r = r.substr(colon + 2);
  }
  return visible_file_name(r);
}

// The value at a path of the JSON form ("radio_options.serial", "dtmf.phone_numbers[3]").
const JsonValue* value_at(const JsonValue* node, std::string_view path) {
  while (node != nullptr && !path.empty()) {
    const auto dot = path.find('.');
    std::string_view seg = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    const auto open = seg.find('[');
    node = node->find(seg.substr(0, open));
    while (node != nullptr && open != std::string_view::npos) {
      const auto close = seg.find(']', open);
      const auto n = whole_number(seg.substr(open + 1, close - open - 1));
      if (node->type != JsonValue::Type::array || !n || *n < 0 ||
          static_cast<std::size_t>(*n) >= node->items.size())
        return nullptr;
      node = &node->items[static_cast<std::size_t>(*n)];
      seg = seg.substr(close + 1);
      if (seg.empty()) break;
    }
  }
  return node;
}

const JsonValue* channel_entry(const EditSession& s, int mode, int channel) {
  const JsonValue* list = s.document().find("channels");
  if (list == nullptr) return nullptr;
  const bool standard = s.record().radio_type == RADIO_STANDARD;
  for (const JsonValue& entry : list->items) {
    const JsonValue* m = entry.find("mode");
    const JsonValue* c = entry.find("channel");
    if (c && c->text == std::to_string(channel) && (standard || (m && m->text == std::to_string(mode))))
      return &entry;
  }
  return nullptr;
}

// A value as a field shows it: text as it is, a number as written, true and false as Y and N.
std::string shown(const JsonValue* v) {
  if (v == nullptr) return {};
  switch (v->type) {
    case JsonValue::Type::boolean: return v->boolean ? "Y" : "N";
    case JsonValue::Type::number:
    case JsonValue::Type::string: return v->text;
    default: return {};
  }
}

// A squelch tone as the table shows it: Hz, or D and the code (I after an inverted one).
std::string tone_text(const JsonValue* tone) {
  const JsonValue* type = tone ? tone->find("type") : nullptr;
  if (type == nullptr) return {};
  if (type->text == "frequency") return shown(tone->find("hz"));
  if (type->text == "digital" || type->text == "inverted") {
    const auto code = whole_number(shown(tone->find("code"))).value_or(0);
    return text_printf("D%03lld%s", code, type->text == "inverted" ? "I" : "");
  }
  return {};
}

char tone_letter(const JsonValue* tone) {
  const JsonValue* type = tone ? tone->find("type") : nullptr;
  if (type == nullptr || type->text == "none") return 'N';
  if (type->text == "frequency") return 'F';
  return type->text == "inverted" ? 'I' : 'D';
}

std::string tone_value(const JsonValue* tone) {
  const char letter = tone_letter(tone);
  if (letter == 'F') return shown(tone->find("hz"));
  if (letter == 'D' || letter == 'I') return shown(tone->find("code"));
  return {};
}

}  // namespace

std::string channel_row_text(const EditSession& session, int mode, int channel) {
  const JsonValue* ch = session.slot(mode, channel).rx_code != 0 ? channel_entry(session, mode, channel) : nullptr;
  if (ch == nullptr) return text_printf("%3d", channel);
  std::string options;
  const JsonValue* opts = ch->find("options");
  for (const ChannelOption& o : CHANNEL_OPTIONS) {
    const JsonValue* v = opts ? opts->find(o.key) : nullptr;
    options += v && v->boolean ? o.letter : '.';
  }
  const JsonValue* tx = ch->find("tx");
  const JsonValue* tx_mhz = tx ? tx->find("mhz") : nullptr;
  const bool transmits = tx_mhz && shown(tx->find("code")) != "0";
  return text_printf("%3d %-8s %10s %10s %-7s %-7s %3s  %s", channel, shown(ch->find("name")).c_str(),
                     shown(value_at(ch, "rx.mhz")).c_str(), transmits ? shown(tx_mhz).c_str() : "",
                     tone_text(value_at(ch, "rx.tone")).c_str(),
                     transmits ? tone_text(value_at(ch, "tx.tone")).c_str() : "",
                     shown(ch->find("cct")).c_str(), options.c_str());
}

namespace {

class Editor;

// How a field of a screen reaches the record: the path of its value in the JSON form and
// what kind of value it holds there.
enum class Kind { shown, text, number, yes_no, code, rx_mhz, tx_mhz, tone_type, tone_value };

struct Binding {
  int index = -1;     // in the form's fields
  Kind kind = Kind::shown;
  std::string path;   // below the screen's prefix (a channel's path on the channel's form)
  bool rx = false;    // tone fields: which side
};

// A screen of the editor: a form whose fields are bound to paths of the JSON form, each
// checked and set as `persedit set` sets it when the field is left.
class PathScreen {
 public:
  PathScreen(Editor& editor, const char* screen_code) : ed_(editor), code_(screen_code) {}
  virtual ~PathScreen() {
    if (form_.window != nullptr) form_close(&form_);
  }
  PathScreen(const PathScreen&) = delete;
  PathScreen& operator=(const PathScreen&) = delete;

  Form& form() { return form_; }
  void say(const std::string& text, bool beeping = true);
  void fill();
  void draw_title();

 protected:
  void label(int row, int col, const char* text, std::uint8_t attr = GREEN) {
    fields_.push_back(form_label(row, col, attr, text));
  }
  // A field bound to `path`, with its label before it.
  int add(const char* caption, int row, int col, int width, Kind kind, std::string path,
          const char* help, bool rx = false, bool upper = false) {
    int at = col;
    if (caption != nullptr && *caption != '\0') {
      label(row, col, caption);
      at = col + static_cast<int>(std::strlen(caption)) + 1;
    }
    Field f{.flags = static_cast<std::uint8_t>(kind == Kind::shown ? F_DISPLAY : F_TRIM),
            .row = static_cast<std::uint8_t>(row), .col = static_cast<std::uint8_t>(at),
            .width = static_cast<std::uint8_t>(width), .type = 'C', .attr = YELLOW, .attr2 = BRIGHT,
            .help_file = help, .text = prompt_of(kind),
            .validator = [](void* s, Window*, void*, char* text, std::int8_t key, int index) {
              return static_cast<PathScreen*>(s)->check(text, key, index);
            }};
    if (kind == Kind::yes_no || kind == Kind::tone_type || upper) f.flags |= F_UPPER;
    if (kind == Kind::yes_no) f.accepts = "YN";
    if (kind == Kind::tone_type) f.accepts = "NFDI";
    if (kind == Kind::number || kind == Kind::rx_mhz || kind == Kind::tx_mhz || kind == Kind::code)
      f.accepts = "0123456789.-";
    fields_.push_back(f);
    bindings_.push_back({static_cast<int>(fields_.size() - 1), kind, std::move(path), rx});
    return static_cast<int>(fields_.size() - 1);
  }
  void finish(const char* help_file, const KeyLabels& labels) {
    fields_.push_back(Field{.flags = F_DISPLAY, .row = MESSAGE_ROW, .col = 2, .width = TEXT_WIDTH,
                            .type = 'C', .attr = RED, .attr2 = BRIGHT});
    message_index_ = static_cast<int>(fields_.size() - 1);
    form_ = Form{.top = 5, .left = 0, .bottom = 20, .right = 79, .key_labels = labels,
                 .fields = fields_, .help_file = help_file, .context = this};
  }
  virtual std::string prefix() const { return {}; }
  const JsonValue* root() const;
  std::string path_of(const Binding& b) const {
    const std::string p = prefix();
    return p.empty() ? b.path : p + "." + b.path;
  }
  static const char* prompt_of(Kind kind) {
    switch (kind) {
      case Kind::yes_no: return "Y or N";
      case Kind::rx_mhz: return "Receive frequency in MHz (empty: the channel is not in use)";
      case Kind::tx_mhz: return "Transmit frequency in MHz (empty: no transmit)";
      case Kind::tone_type: return "N none, F frequency, D digital code, I inverted code";
      case Kind::tone_value: return "The tone: Hz for F, the code for D and I";
      default: return nullptr;
    }
  }
  // The text of a bound field from the record.
  virtual std::string text_of(const Binding& b) const;
  // The assignments that put `text` into the record; empty when there is nothing to set.
  virtual std::vector<std::string> assignments(const Binding& b, const std::string& text, std::string& problem);
  int check(char* text, int key, int index);
  Binding* binding(int index) {
    for (Binding& b : bindings_)
      if (b.index == index) return &b;
    return nullptr;
  }

  Editor& ed_;
  const char* code_;
  std::vector<Field> fields_;
  std::vector<Binding> bindings_;
  std::vector<std::string> filled_;  // each field's text as last filled
  int message_index_ = -1;
  Form form_;
  // A tone type typed whose value is still to come, by side.
  char pending_type_[2] = {0, 0};
};

class Editor {
 public:
  Editor(EditSession& s, const EditorOptions& o) : session(s), options(o) {}
  int run();

  EditSession& session;
  const EditorOptions& options;
  int mode = 1;     // of the channel table (0 unused on a Standard radio: always 1 here)
  int channel = 1;  // chosen in the table
  int top = 1;      // first channel of the page shown

  bool stopping() const { return options.stop != nullptr && options.stop->load(); }
  // F2 on any screen: the whole check, then the file; what happened on the message line.
  void save(PathScreen& from);
  // Whether the editor may end: nothing unsaved, or the user's answer.
  bool may_leave(PathScreen& from);
  void show_reasons(const std::string& what, const Reasons& reasons);
  bool save_elsewhere(PathScreen& from);
};

const JsonValue* PathScreen::root() const {
  return &ed_.session.document();
}

std::string PathScreen::text_of(const Binding& b) const {
  return shown(value_at(root(), path_of(b)));
}

std::vector<std::string> PathScreen::assignments(const Binding& b, const std::string& text, std::string& problem) {
  const std::string path = path_of(b);
  switch (b.kind) {
    case Kind::text: return {path + "=" + quoted(text)};
    case Kind::yes_no:
      if (text != "Y" && text != "N") {
        problem = "Y or N";
        return {};
      }
      return {path + "=" + (text == "Y" ? "true" : "false")};
    case Kind::number: return {path + "=" + (text.empty() ? "0" : text)};
    default: return {};
  }
}

void PathScreen::say(const std::string& text, bool beeping) {
  if (message_index_ < 0) return;
  field_set_text(fields_[static_cast<std::size_t>(message_index_)], visible_file_name(text).c_str());
  if (form_.window != nullptr) {
    form_write(form_.window, MESSAGE_ROW, 2, RED | BRIGHT,
               fields_[static_cast<std::size_t>(message_index_)].buffer.data(), TEXT_WIDTH);
    win_refresh(form_.window);
  }
  if (beeping) beep();
}

void PathScreen::fill() {
  filled_.assign(fields_.size(), std::string{});
  for (const Binding& b : bindings_) {
    Field& f = fields_[static_cast<std::size_t>(b.index)];
    const std::string t = text_of(b);
    field_set_text(f, t.c_str());
    filled_[static_cast<std::size_t>(b.index)] = f.buffer.data();
  }
  pending_type_[0] = pending_type_[1] = 0;
}

void PathScreen::draw_title() {
  title_draw(title_window, TITLE_MAKER, TITLE_PRODUCT, SCREEN_NAME, code_);
}

int PathScreen::check(char* text, int key, int index) {
  Binding* b = binding(index);
  if (b == nullptr || b->kind == Kind::shown) return 1;
  const std::string typed = text;
  if (typed == filled_[static_cast<std::size_t>(index)] && pending_type_[b->rx ? 1 : 0] == 0) return 1;
  if (key == static_cast<std::int8_t>(KEY_BACK)) {
    // Esc and F10 leave a value being typed as it was.
    field_set_text(fields_[static_cast<std::size_t>(index)], filled_[static_cast<std::size_t>(index)].c_str());
    return 1;
  }
  std::string problem;
  const std::vector<std::string> set = assignments(*b, typed, problem);
  if (!problem.empty()) {
    say(problem);
    return 0;
  }
  if (set.empty()) return 1;
  if (const std::string why = ed_.session.set(set); !why.empty()) {
    if (b->kind == Kind::tone_type) {
      // The new type needs a value of its own: it waits for the value's field.
      pending_type_[b->rx ? 1 : 0] = typed.empty() ? 'N' : typed[0];
      say("Now type the tone's value", false);
      return 1;
    }
    say(reason_shown(why));
    return 0;
  }
  fill();
  say("", false);
  form_draw(&form_);
  return 1;
}

// ---- the channel's own form ------------------------------------------------------------

class ChannelForm : public PathScreen {
 public:
  explicit ChannelForm(Editor& editor) : PathScreen(editor, "E2") {
    label(1, 3, "Channel", RED);
    place_ = Field{.flags = F_DISPLAY, .row = 1, .col = 11, .width = 20, .type = 'C', .attr = RED,
                   .attr2 = BRIGHT};
    fields_.push_back(place_);
    place_index_ = static_cast<int>(fields_.size() - 1);
    add("Name    :", 3, 3, 8, Kind::text, "name", "pe_name.hlp", false, true);
    add("Cct:", 3, 30, 3, Kind::number, "cct", "pe_cct.hlp");
    label(5, 19, "MHz");
    label(5, 33, "Tone type");
    label(5, 45, "Tone");
    add("Receive :", 6, 3, 10, Kind::rx_mhz, "rx.mhz", "pe_freq.hlp");
    add("", 6, 33, 1, Kind::tone_type, "rx.tone", "pe_tone.hlp", true);
    add("", 6, 45, 6, Kind::tone_value, "rx.tone", "pe_tone.hlp", true);
    add("Transmit:", 7, 3, 10, Kind::tx_mhz, "tx.mhz", "pe_freq.hlp");
    add("", 7, 33, 1, Kind::tone_type, "tx.tone", "pe_tone.hlp");
    add("", 7, 45, 6, Kind::tone_value, "tx.tone", "pe_tone.hlp");
    label(9, 3, "Options", RED);
    for (std::size_t i = 0; i < CHANNEL_OPTIONS.size(); ++i) {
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
  std::string prefix() const override { return ed_.session.channel_path(ed_.mode, ed_.channel); }
  std::string text_of(const Binding& b) const override;
  std::vector<std::string> assignments(const Binding& b, const std::string& text, std::string& problem) override;
  void show_place();

  Field place_;
  int place_index_ = -1;
};

std::string ChannelForm::text_of(const Binding& b) const {
  const bool in_use = ed_.session.slot(ed_.mode, ed_.channel).rx_code != 0;
  const JsonValue* ch = in_use ? channel_entry(ed_.session, ed_.mode, ed_.channel) : nullptr;
  if (ch == nullptr) return b.kind == Kind::tone_type ? "N" : "";
  const JsonValue* v = value_at(ch, b.path);
  switch (b.kind) {
    case Kind::tx_mhz:
      return shown(value_at(ch, "tx.code")) == "0" ? "" : shown(v);
    case Kind::tone_type: return std::string(1, tone_letter(v));
    case Kind::tone_value: return tone_value(v);
    default: return shown(v);
  }
}

std::vector<std::string> ChannelForm::assignments(const Binding& b, const std::string& text, std::string& problem) {
  const std::string ch = prefix();
  const std::string path = ch + "." + b.path;
  const std::size_t side = b.rx ? 1 : 0;
  // The value field of the same side, whose text goes with a new tone type.
  auto value_text = [&]() -> std::string {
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
    std::string code = value;
    while (code.size() > 1 && code[0] == '0') code.erase(0, 1);
    return {path + ".type=" + (type == 'I' ? "\"inverted\"" : "\"digital\""), path + ".code=" + code};
  };
  if (b.kind != Kind::rx_mhz && ed_.session.slot(ed_.mode, ed_.channel).rx_code == 0) {
    problem = "The channel is not in use: type its receive frequency first";
    return {};
  }
  switch (b.kind) {
    case Kind::rx_mhz:
      if (text.empty() || decimal_number(text).value_or(1) == 0) return {ch + "=null"};
      return {path + "=" + text};
    case Kind::tx_mhz: return {path + "=" + (text.empty() ? "0" : text)};
    case Kind::tone_type: {
      if (text.empty()) return tone('N', "");
      std::vector<std::string> out = tone(text[0], text[0] == 'N' ? "" : value_text());
      if (out.empty()) {
        problem.clear();
        pending_type_[side] = text[0];
        say("Now type the tone's value", false);
      }
      return out;
    }
    case Kind::tone_value: {
      char type = pending_type_[side];
      if (type == 0) {
        for (const Binding& other : bindings_)
          if (other.kind == Kind::tone_type && other.rx == b.rx)
            type = fields_[static_cast<std::size_t>(other.index)].buffer[0];
      }
      if (type == 'N' || type == 0) type = text.find('.') != std::string::npos ? 'F' : 'D';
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

// ---- the radio ------------------------------------------------------------------------------

// A screen of fields bound to paths of the whole record, with Save, the help keys and Back.
class RecordScreen : public PathScreen {
 public:
  using PathScreen::PathScreen;
  void run();
};

void RecordScreen::run() {
  KeyMapChange keys;
  plain_keys(keys).set(KEYMAP_F1, KEY_WINDOW_HELP).set(KEYMAP_F2, CODE_SAVE);
  if (!form_open(&form_)) return;
  int start = 0;
  for (;;) {
    draw_title();
    fill();
    form_draw(&form_);
    const int key = form_run(&form_, start);
    start = form_.current_field;
    if (ed_.stopping() || key == KEY_BACK) break;
    if (key == CODE_SAVE) ed_.save(*this);
  }
  form_close(&form_);
}

class RadioScreen : public RecordScreen {
 public:
  explicit RadioScreen(Editor& editor) : RecordScreen(editor, "E3") {
    const bool standard = editor.session.record().radio_type == RADIO_STANDARD;
    label(1, 3, "Radio", RED);
    add("Type:", 2, 3, 18, Kind::shown, "radio_type.name", nullptr);
    add("Band:", 2, 30, 4, Kind::shown, "band.label", nullptr);
    add("", 2, 41, 12, Kind::shown, "band.range", nullptr);
    add("MHz  Serial:", 2, 52, 12, Kind::text, "serial", "pe_serial.hlp", false, true);
    if (!standard) add("Modes:", 3, 3, 1, Kind::number, "radio_options.mode_count", "pe_count.hlp");
    add(standard ? "Channels:" : "Channels per mode:", 3, standard ? 3 : 14, 2, Kind::number,
        "radio_options.channels_per_mode", "pe_count.hlp");
    add("Beep:", 3, 41, 1, Kind::yes_no, "radio_options.beep", "pe_radio.hlp");
    add("Ramp around:", 3, 52, 1, Kind::yes_no, "radio_options.channel_ramp_around", "pe_radio.hlp");
    add("Power-up programmed:", 4, 3, 1, Kind::yes_no, "radio_options.power_up_programmed", "pe_radio.hlp");
    if (!standard) add("Mode:", 4, 30, 1, Kind::number, "radio_options.power_up_mode", "pe_radio.hlp");
    add("Channel:", 4, 41, 2, Kind::number, "radio_options.power_up_channel", "pe_radio.hlp");
    add("Home key disabled:", 4, 56, 1, Kind::yes_no, "radio_options.home_key_disabled", "pe_radio.hlp");
    add("Power-up volume:", 5, 3, 2, Kind::number, "radio_options.power_up_volume", "pe_volume.hlp");
    add("Minimum volume:", 5, 30, 2, Kind::number, "radio_options.min_volume", "pe_volume.hlp");
    label(7, 3, "Radio text", RED);
    for (int line = 0; line < 8; ++line) {
      static constexpr const char* NUMBERS[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
      add(NUMBERS[line], 8 + line / 2, 3 + (line % 2) * 38, 34, Kind::text,
          text_printf("radio_text[%d]", line), "pe_text.hlp");
    }
    finish("pe_radio.hlp", key_labels({{1, " Help "}, {2, " Save "}, {9, "F Help"}, {10, " Back "}}));
  }
};

// ---- the signalling ---------------------------------------------------------------------------

class SignallingScreen : public RecordScreen {
 public:
  explicit SignallingScreen(Editor& editor) : RecordScreen(editor, "E4") {
    static constexpr const char* NUMBERS[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    label(1, 3, "DTMF", RED);
    add("On:", 1, 12, 1, Kind::yes_no, "dtmf.enabled", "pe_dtmf.hlp");
    add("Audible:", 1, 18, 1, Kind::yes_no, "dtmf.audible_tones", "pe_dtmf.hlp");
    add("Modes:", 1, 29, 3, Kind::number, "dtmf.mode_mask", "pe_dtmf.hlp");
    add("Digit ms:", 1, 40, 4, Kind::number, "dtmf.digit_ms", "pe_dtmf.hlp");
    add("*# ms:", 1, 55, 4, Kind::number, "dtmf.star_hash_ms", "pe_dtmf.hlp");
    add("Pause ms:", 1, 64, 4, Kind::number, "dtmf.pause_ms", "pe_dtmf.hlp");
    for (int n = 0; n < 10; ++n) {
      add(NUMBERS[n], 2 + n / 4, 3 + (n % 4) * 19, 16, Kind::text, text_printf("dtmf.phone_numbers[%d]", n),
          "pe_phone.hlp");
    }
    label(5, 3, "Page 47", RED);
    for (int g = 0; g < 2; ++g) {
      label(5 + g, 12, g == 0 ? "Group 1:" : "Group 2:");
      for (int t = 0; t < 4; ++t) {
        add("", 5 + g, 21 + t * 8, 6, Kind::number, text_printf("page47.group%d_tones_hz[%d]", g + 1, t),
            "pe_page47.hlp");
      }
    }
    add("Off after PTT:", 5, 54, 1, Kind::yes_no, "page47.disabled_after_ptt", "pe_page47.hlp");
    add("And sq. tones:", 6, 54, 1, Kind::yes_no, "page47.and_with_squelch_tones", "pe_page47.hlp");
    label(7, 3, "QX Star", RED);
    add("On:", 7, 12, 1, Kind::yes_no, "qx_star.enabled", "pe_qxstar.hlp");
    add("ID:", 7, 18, 5, Kind::number, "qx_star.id", "pe_qxstar.hlp");
    add("Emergency:", 7, 29, 1, Kind::yes_no, "qx_star.emergency_enabled", "pe_qxstar.hlp");
    add("From home key:", 7, 42, 1, Kind::yes_no, "qx_star.emergency_from_home_key", "pe_qxstar.hlp");
    add("Lock on channel:", 7, 59, 1, Kind::yes_no, "qx_star.lock_on_emergency_channel", "pe_qxstar.hlp");
    add("Emergency channel set:", 8, 12, 1, Kind::yes_no, "qx_star.emergency_channel_programmed",
        "pe_qxstar.hlp");
    add("Mode:", 8, 38, 1, Kind::number, "qx_star.emergency_mode", "pe_qxstar.hlp");
    add("Channel:", 8, 46, 2, Kind::number, "qx_star.emergency_channel", "pe_qxstar.hlp");
    add("Delay ms:", 8, 59, 5, Kind::number, "qx_star.emergency_start_delay_ms", "pe_qxstar.hlp");
    label(9, 3, "Scan", RED);
    add("On:", 9, 12, 1, Kind::yes_no, "scan.enabled", "pe_scan.hlp");
    add("With sq. tones:", 9, 18, 1, Kind::yes_no, "scan.with_squelch_tones", "pe_scan.hlp");
    add("Fixed list:", 9, 38, 1, Kind::yes_no, "scan.fixed_list", "pe_scan.hlp");
    add("Across modes:", 9, 54, 1, Kind::yes_no, "scan.across_modes", "pe_scan.hlp");
    add("Resume delay s:", 10, 12, 4, Kind::number, "scan.resume_delay_s", "pe_scan.hlp");
    add("P1 programming fixed:", 10, 34, 1, Kind::yes_no, "scan.p1_programming_fixed", "pe_scan.hlp");
    add("P1 selected:", 10, 59, 1, Kind::yes_no, "scan.p1_selected_channel", "pe_scan.hlp");
    const int modes = editor.session.record().radio_type == RADIO_STANDARD ? 1 : 8;
    for (int p = 0; p < 2; ++p) {
      label(11 + p, 12, p == 0 ? "P1 channel of each mode:" : "P2 channel of each mode:");
      for (int m = 0; m < modes; ++m) {
        add("", 11 + p, 37 + m * 5, 2, Kind::number, text_printf("scan.p%d_channels[%d]", p + 1, m),
            "pe_scan.hlp");
      }
    }
    finish("pe_signal.hlp", key_labels({{1, " Help "}, {2, " Save "}, {9, "F Help"}, {10, " Back "}}));
  }
};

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
  int row_of_channel() const { return first_row_index_ + (ed_.channel - ed_.top); }
  void page(int first);

  int heading_index_ = 0;
  int first_row_index_ = 1;
};

void ChannelTable::page(int first) {
  const int count = ed_.session.channels_in(ed_.mode);
  ed_.top = std::clamp(first, 1, std::max(1, count - PAGE_ROWS + 1));
  ed_.channel = std::clamp(ed_.channel, ed_.top, std::min(count, ed_.top + PAGE_ROWS - 1));
}

int ChannelTable::row_left(int key, int index) {
  const int row = index - first_row_index_;
  const int count = ed_.session.channels_in(ed_.mode);
  const bool down = key == static_cast<std::int8_t>(KEY_DOWN) && row == PAGE_ROWS - 1 && ed_.top + PAGE_ROWS <= count;
  const bool up = key == static_cast<std::int8_t>(KEY_UP) && row == 0 && ed_.top > 1;
  // At either end of the mode the cursor stays, rather than going round to the other end.
  if ((key == static_cast<std::int8_t>(KEY_DOWN) && ed_.top + row == count) ||
      (key == static_cast<std::int8_t>(KEY_UP) && ed_.top + row == 1)) {
    say(key == static_cast<std::int8_t>(KEY_DOWN) ? "This is the mode's last channel"
                                                  : "This is the mode's first channel");
    return 0;
  }
  if (!down && !up) return 1;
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
    page(ed_.top);
    fill_rows();
    form_draw(&form_);
    const int key = form_run(&form_, row_of_channel());
    if (ed_.stopping()) break;
    if (form_.current_field >= first_row_index_ && form_.current_field < first_row_index_ + PAGE_ROWS)
      ed_.channel = ed_.top + (form_.current_field - first_row_index_);
    say("", false);
    const int count = ed_.session.channels_in(ed_.mode);
    switch (key) {
      case KEY_BACK:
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
        if (ed_.channel >= ed_.top + PAGE_ROWS) page(ed_.channel - PAGE_ROWS + 1);
        break;
      }
      case CODE_PAGE_UP:
        if (ed_.top == 1) say("This is the first page");
        ed_.channel -= PAGE_ROWS;
        page(ed_.top - PAGE_ROWS);
        break;
      case CODE_PAGE_DOWN:
        if (ed_.top + PAGE_ROWS > count) say("This is the last page");
        else {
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
        ed_.mode = key == CODE_NEXT_MODE ? ed_.mode % modes + 1 : (ed_.mode + modes - 2) % modes + 1;
        ed_.top = ed_.channel = 1;
        break;
      }
      case CODE_INSERT:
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
        SignallingScreen signalling(ed_);
        signalling.run();
        break;
      }
      case CODE_RADIO: {
        RadioScreen radio(ed_);
        radio.run();
        // The counts may have changed: the page and the channel stay within them.
        ed_.mode = std::min(ed_.mode, ed_.session.modes());
        break;
      }
      default: break;
    }
    if (ed_.stopping()) break;
  }
  form_close(&form_);
}

// ---- saving and leaving ------------------------------------------------------------------

void Editor::show_reasons(const std::string& what, const Reasons& reasons) {
  std::vector<std::string> lines;
  lines.push_back(what);
  for (const std::string& r : reasons) lines.push_back("  " + reason_shown(r));
  constexpr std::size_t ROOM = 12;
  if (lines.size() > ROOM) {
    const std::size_t more = lines.size() - (ROOM - 1);
    lines.resize(ROOM - 1);
    lines.push_back(text_printf("  ... and %zu more (persedit check FILE lists them all)", more));
  }
  std::vector<std::string> cut;  // long lines go on in the next row
  for (const std::string& l : lines) {
    std::string rest = visible_file_name(l);
    do {
      cut.push_back(rest.substr(0, TEXT_WIDTH));
      rest = rest.size() > TEXT_WIDTH ? "    " + rest.substr(TEXT_WIDTH) : "";
    } while (!rest.empty() && cut.size() < ROOM + 1);
  }
  if (cut.size() > ROOM + 1) cut.resize(ROOM + 1);
  std::vector<Field> fields;
  for (std::size_t i = 0; i < cut.size(); ++i)
    fields.push_back(form_label(1 + static_cast<int>(i), 2, i == 0 ? RED | BRIGHT : YELLOW | BRIGHT, cut[i].c_str()));
  fields.push_back(Field{.flags = F_NO_TYPING, .row = 14, .col = 2, .width = 1, .type = 'C',
                         .text = "Press F10 or Esc to go back"});
  Form f{.top = 5, .left = 0, .bottom = 20, .right = 79,
         .key_labels = key_labels({{10, " Back "}}), .fields = fields};
  KeyMapChange keys;
  plain_keys(keys);
  beep();
  if (!form_open(&f)) return;
  form_draw(&f);
  while (!stopping() && form_run(&f, 0) != KEY_BACK) {
  }
  form_close(&f);
}

void Editor::save(PathScreen& from) {
  const CommandResult r = session.save();
  if (r.status == COMMAND_DONE) {
    std::string said = "Saved " + session.path();
    for (const std::string& n : r.notes) said += "; " + n;
    // What programs all the same but is worth a look, as persedit check says it.
    if (const Reasons warnings = program_warnings(session.record()); !warnings.empty()) {
      said += text_printf("; %zu warning%s (persedit check lists %s)", warnings.size(),
                          warnings.size() == 1 ? "" : "s", warnings.size() == 1 ? "it" : "them");
    }
    from.say(said, false);
    return;
  }
  const bool changed_on_disk = r.message.find("changed on disk") != std::string::npos;
  show_reasons(r.message, r.reasons);
  if (changed_on_disk && !stopping() && save_elsewhere(from)) return;
  from.say(r.message);
}

// The name of another file to save under, asked after the file was changed on disk.
bool Editor::save_elsewhere(PathScreen& from) {
  std::vector<Field> fields = {
      form_label(2, 3, GREEN, "The file was changed by another program since it was opened."),
      form_label(3, 3, GREEN, "Save under another name (a file that does not exist yet):"),
      Field{.flags = F_TRIM, .row = 5, .col = 3, .width = 70, .type = 'C', .attr = YELLOW,
            .attr2 = BRIGHT, .text = "The new file's name; F2 saves, F10 goes back without saving"},
  };
  Form f{.top = 5, .left = 0, .bottom = 20, .right = 79,
         .key_labels = key_labels({{2, " Save "}, {10, " Back "}}), .fields = fields};
  KeyMapChange keys;
  plain_keys(keys).set(KEYMAP_F2, CODE_SAVE);
  if (!form_open(&f)) return false;
  form_draw(&f);
  bool saved = false;
  for (;;) {
    const int key = form_run(&f, 2);
    if (stopping() || key != CODE_SAVE) break;
    const std::string name = fields[2].buffer.data();
    if (name.empty()) continue;
    const CommandResult r = session.save_as(name);
    if (r.status == COMMAND_DONE) {
      saved = true;
      break;
    }
    form_write(f.window, 8, 3, RED | BRIGHT, visible_file_name(r.message).substr(0, TEXT_WIDTH).c_str(), TEXT_WIDTH);
    beep();
  }
  form_close(&f);
  if (saved) from.say("Saved " + session.path() + "; the editor goes on with it", false);
  return saved;
}

bool Editor::may_leave(PathScreen& from) {
  if (stopping() || !session.unsaved()) return true;
  std::vector<Field> fields = {
      form_label(2, 4, RED | BRIGHT, "The changes are not saved."),
      form_label(5, 4, GREEN, "Save them and leave:    Press F1"),
      form_label(6, 4, GREEN, "Leave without saving:   Press F2"),
      form_label(7, 4, GREEN, "Return to the editor:   Press F10"),
      Field{.flags = F_NO_TYPING, .row = 7, .col = 38, .width = 1, .type = 'C'},
  };
  Form f{.top = 7, .left = 15, .bottom = 17, .right = 64,
         .key_labels = key_labels({{1, " Save "}, {2, "Leave "}, {10, " Back "}}), .fields = fields};
  KeyMapChange keys;
  plain_keys(keys).set(KEYMAP_F1, CODE_SAVE).set(KEYMAP_F2, CODE_LEAVE);
  int key = KEY_BACK;
  if (form_open(&f)) {
    form_draw(&f);
    key_discard_typeahead();  // only a key pressed while the question shows answers it
    key = form_run(&f, 4);
    form_close(&f);
  }
  keys.restore();
  // A stop, or input that has ended (no key can answer): leave, with the file as it was saved.
  if (stopping() || key_input_ended()) return true;
  if (key == CODE_LEAVE) return true;
  if (key == CODE_SAVE) {
    save(from);
    return !session.unsaved();
  }
  return false;
}

int Editor::run() {
  ScreenBackend* keyboard = screen_backend();
  if (keyboard == nullptr) return EDIT_EXIT_SCREEN;
  StopAwareKeysInstalled keys(keyboard, options.stop);
  if (!ui_start()) return EDIT_EXIT_SCREEN;
  if (options.on_screen_started != nullptr) options.on_screen_started();
  {
    ChannelTable table(*this);
    table.run();
  }
  ui_stop();
  return 0;
}

}  // namespace

int edit_run(EditSession& session, const EditorOptions& options) {
  Editor editor(session, options);
  return editor.run();
}
