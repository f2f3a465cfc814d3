// Static data-entry forms: the Form and Field records, their flags and type letters, and
// the operations that open, fill, draw, blank, frame, run and close a form.
//
// A screen is a static Form with a static array of Fields, written once as a table:
//
//   Field menu_fields[] = {
//       {.flags = F_LABEL, .row = 4, .col = 18, .attr = 0x02, .text = "Use extreme care."},
//       {.row = 12, .col = 41, .width = 1, .aux = 1, .type = 'c', .help_file = "maint2.hlp"},
//   };
//   Form menu{.top = 5, .left = 0, .bottom = 20, .right = 79,
//             .key_labels = key_labels({{10, " Back "}}), .fields = menu_fields,
//             .help_file = "maint.hlp"};
//
// Shown by: form_open; title_draw; form_fill (or form_blank); form_draw; form_run, as often
// as the screen wants; form_close.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

#include "screen/keyboard.h"

struct Window;
struct Form;

// Flag bits of Field::flags.
inline constexpr std::uint8_t F_NO_TYPING = 0x01;     // holds the cursor only; no typing
inline constexpr std::uint8_t F_DISPLAY = 0x02;       // value shown, never edited; skipped
inline constexpr std::uint8_t F_LABEL = 0x04;         // fixed text; skipped, never filled
inline constexpr std::uint8_t F_AUTO_ADVANCE = 0x08;  // typing into a full field leaves it
inline constexpr std::uint8_t F_TOGGLE = 0x10;        // two choices flipped with Tab
inline constexpr std::uint8_t F_UPPER = 0x20;         // type C: letters typed in upper case
inline constexpr std::uint8_t F_COMMIT = 0x40;        // commit and validate before a soft key
inline constexpr std::uint8_t F_TRIM = 0x80;          // trailing blanks removed on leaving

// Field::accepts of a field that holds hexadecimal digits.
inline constexpr const char* HEX_DIGITS = "0123456789ABCDEFabcdef";

// The widest edit text a field can hold: a form window is at most one screen wide.
inline constexpr int FIELD_WIDTH_MAX = 80;

// Handlers. `context` is the form's `context`: the object of the screen that built the
// form, so that a handler reaches the state of its own run of the screen. `text` is the
// field's edit text (its buffer), `key` the key code, `index` the field's index in the form.
// A soft-key handler answers a key code: KEY_BACK ends the field (and so the form), any
// other value lets editing go on.
using SoftKeyHandler = int (*)(void* context, char* text, int key, Form* form, int index);
// A page handler (PgUp, PgDn) answers non-zero to leave the field.
using PageHandler = int (*)(void* context, char* text, int key, Form* form, int index);
// A validator answers non-zero to accept the committed value, 0 to keep the cursor in the
// field (after telling the user why). The key arrives as a signed 8-bit code.
using Validator = int (*)(void* context, Window* window, void* value, char* text,
                          std::int8_t key, int index);

using KeyLabels = std::array<const char*, 10>;       // F1 to F10; null or "" is no label
using KeyHandlers = std::array<SoftKeyHandler, 10>;  // slot = key code + 70; null ignores

// Labels by key number, as a screen's key table lists them: key_labels({{10, " Back "}}).
constexpr KeyLabels key_labels(std::initializer_list<std::pair<int, const char*>> keys) {
  KeyLabels out{};
  for (const auto& [number, label] : keys)
    if (number >= 1 && number <= 10) out[static_cast<std::size_t>(number - 1)] = label;
  return out;
}
constexpr KeyHandlers key_handlers(std::initializer_list<std::pair<int, SoftKeyHandler>> keys) {
  KeyHandlers out{};
  for (const auto& [number, handler] : keys)
    if (number >= 1 && number <= 10) out[static_cast<std::size_t>(number - 1)] = handler;
  return out;
}

// Type letters of Field::type (upper or lower case mean the same):
//   B unsigned 8-bit, decimal, empty when 0      C text of up to `width` characters
//   D double, six decimals, empty when 0.0       F float, six decimals, empty when 0.0
//   I signed 16-bit, empty when 0                L 32-bit, unsigned decimal, empty when 0
//   U unsigned 16-bit, empty when 0              Z unsigned 16-bit, "0" when 0
//   S unsigned 8-bit, "0" when 0 (read back into the same single byte)
// A C field with F_TOGGLE holds one byte; bit `aux` picks one of the two choice texts.
struct Field {
  std::uint8_t flags = 0;
  std::uint8_t row = 0;      // inside the form window
  std::uint8_t col = 0;
  std::uint8_t min_pos = 0;  // leaving keys are ignored while the cursor is below it
  std::uint8_t width = 0;    // display width and capacity of the edit text
  std::uint8_t aux = 0;      // F_TOGGLE: bit number; otherwise the F_AUTO_ADVANCE length
  char type = 'C';
  std::uint8_t attr = 0;     // editing shows (attr & 7) << 4, the colour as background
  std::uint8_t attr2 = 0;    // ORed into attr for the normal display
  void* value = nullptr;     // the variable shown and edited, interpreted by `type`
  const char* help_file = nullptr;  // field help (F9)
  // F_LABEL: the label. F_TOGGLE: two choice texts of width + 1 bytes each, back to back,
  // the first shown when the bit is set. Otherwise the prompt shown while editing.
  const char* text = nullptr;
  Validator validator = nullptr;
  // Type C: the only characters typing enters (after F_UPPER); any other printable key
  // beeps and is not taken. Null takes every printable key.
  const char* accepts = nullptr;
  // The edit text; never holds more than min(width, FIELD_WIDTH_MAX) characters.
  std::array<char, FIELD_WIDTH_MAX + 1> buffer{};
};

// A label of a form table: `text` at row, column in the colour `attr` (`attr2` ORed in for
// the normal display).
inline Field form_label(int row, int col, std::uint8_t attr, const char* text,
                        std::uint8_t attr2 = 0) {
  return Field{.flags = F_LABEL, .row = static_cast<std::uint8_t>(row),
               .col = static_cast<std::uint8_t>(col), .attr = attr, .attr2 = attr2, .text = text};
}

struct Form {
  Window* window = nullptr;         // while open; null while closed
  Window* shared_window = nullptr;  // frames are drawn only when `window` differs from it
  std::uint8_t top = 0;             // screen row of the window's first row
  std::uint8_t left = 0;            // screen column of its first column
  std::uint8_t bottom = 0;          // the window's last screen row is bottom + 1
  std::uint8_t right = 0;           // screen column of its last column
  KeyLabels key_labels{};
  KeyHandlers key_handlers{};
  std::span<Field> fields{};        // tab order, which is screen order
  const char* help_file = nullptr;  // window help (Shift+F9)
  PageHandler page_handler = nullptr;
  void* context = nullptr;          // handed to every handler and validator of the form
  // What the form's latest run leaves: the field being edited (after form_run, the field
  // that ended the form) and the key that ended the latest field edit (KEY_RIGHT before
  // any). A screen reads them from its form to start the next run where this one ended.
  int current_field = 0;
  int last_key = KEY_RIGHT;

  int field_count() const { return static_cast<int>(fields.size()); }
};

bool field_focusable(const Field& field);
// True for the codes that end form_run: KEY_BACK, -39, -36, -35 and -29 to -20.
bool is_form_exit_code(int key);

int form_open(Form* form);
int form_close(Form* form);
void form_fill(Form* form);
void form_draw(Form* form);
void form_blank(Form* form);
void form_show_active(Form* form);
void form_show_inactive(Form* form);
int form_run(Form* form, int start);
// The field's validator with the form's context; 1 when it has none.
int field_validate(Window* window, Field* field, int key, int index, void* context = nullptr);

// The text form_fill writes for one field's value (by its type letter), cut to its width.
void field_fill(Field& field);
// The choice text a toggle field shows for the bit of its value (the second when no value).
const char* toggle_choice(const Field& field);
// Sets the edit text: at most `width` characters of `text`, the rest of the buffer zeros.
void field_set_text(Field& field, const char* text);
// Draws `text` at (row, col) of the window in `attr` (the monochrome rule applied), each
// byte as its own character, cut at the window's right edge. `cells` >= 0 writes exactly
// that many cells, padding with blanks; otherwise the text up to its end.
void form_write(Window* window, int row, int col, std::uint8_t attr, const char* text,
                int cells = -1);
// One cell, written as it is (control bytes included); nothing outside the window.
void form_put_cell(Window* window, int row, int col, std::uint8_t ch, std::uint8_t attr);
