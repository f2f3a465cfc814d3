// The screens of persedit's full-screen editor: a form whose fields are bound to paths of
// the JSON form (PathScreen), the editor's run with its save and its questions (Editor),
// and what the screens share. Used by the editor's own sources only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/json.h"
#include "persedit/editor.h"
#include "screen/form.h"
#include "screen/keyboard.h"

namespace edit_screens {

class Editor;

inline constexpr std::uint8_t GREEN = 0x02;
inline constexpr std::uint8_t CYAN = 0x03;
inline constexpr std::uint8_t RED = 0x04;
inline constexpr std::uint8_t YELLOW = 0x06;
inline constexpr std::uint8_t BRIGHT = 0x08;

// What the editor's keys give while its screens run (form exit codes).
inline constexpr int CODE_SAVE = -20;       // F2
inline constexpr int CODE_INSERT = -21;     // F3
inline constexpr int CODE_DELETE = -22;     // F4
inline constexpr int CODE_COPY = -23;       // F5
inline constexpr int CODE_PASTE = -24;      // F6
inline constexpr int CODE_RADIO = -25;      // F7
inline constexpr int CODE_SIGNAL = -26;     // F8
inline constexpr int CODE_OPEN = -27;       // Enter on a channel of the table
inline constexpr int CODE_NEXT_MODE = -28;  // +
inline constexpr int CODE_PREV_MODE = -29;  // -
inline constexpr int CODE_PAGE_UP = -35;    // PgUp
inline constexpr int CODE_PAGE_DOWN = -36;  // PgDn
inline constexpr int CODE_LEAVE = -39;      // F2 of the unsaved-changes window: leave without saving

// A window over the table takes the keys as they are: + and - typed, Enter and the page
// keys as the field editor has them, F1 to F10 as their defaults.
KeyMapChange& plain_keys(KeyMapChange& keys);

// Rows of every screen's window (screen rows 5 to 21): the message line above the prompt.
inline constexpr int MESSAGE_ROW = 14;
inline constexpr int TEXT_WIDTH = 76;
inline constexpr int TABLE_FIRST_ROW = 3;
inline constexpr int PAGE_ROWS = 10;

inline constexpr const char* SCREEN_NAME = "Personality";

// The channel options in the order of the table's letters.
struct ChannelOption {
  const char* key;    // in the JSON form
  const char* label;  // on the channel's form
  char letter;        // in the table
};
inline constexpr std::array<ChannelOption, 10> CHANNEL_OPTIONS = {{
    {"tne", "Tne", 'T'}, {"hi", "Hi", 'H'}, {"qx_star", "Qx*", 'Q'}, {"scn", "Scn", 'S'},
    {"lit", "Lit", 'L'}, {"p47", "P47", 'P'}, {"os", "Os", 'O'}, {"st", "ST", 't'},
    {"ste", "Ste", 'E'}, {"txl", "Txl", 'X'},
}};

// A text as a JSON string, as the JSON form writes one.
std::string quoted(std::string_view s);

// A reason of the reader as the message line says it: without the channel's place in the
// listing, which the screen shows already.
std::string reason_shown(const std::string& reason);

// The value at a path of the JSON form ("radio_options.serial", "dtmf.phone_numbers[3]").
const JsonValue* value_at(const JsonValue* node, std::string_view path);

// The channel's entry in the JSON form's list of channels; null for one not listed.
const JsonValue* channel_entry(const EditSession& s, int mode, int channel);

// A value as a field shows it: text as it is, a number as written, true and false as Y and N.
std::string shown(const JsonValue* v);

// A squelch tone as the table shows it: Hz, or D and the code (I after an inverted one).
std::string tone_text(const JsonValue* tone);

// A tone as the channel's form shows it: its type letter (N F D I) and its value (Hz or
// the code).
char tone_letter(const JsonValue* tone);
std::string tone_value(const JsonValue* tone);

// How a field of a screen reaches the record: the path of its value in the JSON form and
// what kind of value it holds there.
enum class Kind { shown, text, number, yes_no, rx_mhz, tx_mhz, tone_type, tone_value };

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
    if (kind == Kind::number || kind == Kind::rx_mhz || kind == Kind::tx_mhz)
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

// The screens, each run until the user goes back from it.
void run_channel_table(Editor& editor);
void run_radio_screen(Editor& editor);
void run_signalling_screen(Editor& editor);

}  // namespace edit_screens
