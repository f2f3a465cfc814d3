// The field editor and the conversions between a field's edit text and its value.
#include "common/text.h"
#include "screen/field.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/window.h"

namespace {

constexpr std::uint8_t PROMPT_ATTR = 0x04;
constexpr const char* TOGGLE_PROMPT = "Press TAB to toggle, F9 for help";
// Blanks that wipe the toggle prompt: the text above is 32 characters long, so a longer one needs
// a larger count.
constexpr int TOGGLE_PROMPT_CLEAR = 32;
constexpr int PROMPT_COL = 3;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The leading integer of a text: blanks skipped, an optional sign, then digits; the value
// wraps modulo 2^64 so that any number of digits is harmless. No digits give 0.
std::uint64_t leading_integer(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::uint64_t v = 0;
  while (is_digit(*p)) v = v * 10 + static_cast<std::uint64_t>(*p++ - '0');
  // Two's complement negation, so a narrowing cast keeps the sign: "-5" gives 2^64 - 5, whose low
  // 16 bits are FFFBh, which is -5 as an int16.
  return negative ? ~v + 1 : v;
}

// The leading decimal number of a text (digits with at most one point), read without
// regard to the locale. A number too large for a double gives infinity, one too small 0.
double leading_number(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* q = p;
  // Tells the two out-of-range cases apart, which from_chars reports alike: a 1 with 400 zeros
  // after it must give infinity, a point with 400 zeros and then a 1 must give 0.
  bool whole = false;  // a non-zero digit before the point
  for (; is_digit(*q); ++q)
    if (*q != '0') whole = true;
  if (*q == '.') {
    ++q;
    while (is_digit(*q)) ++q;
  }
  double v = 0.0;
  // At least one digit is required, so "" and "." stay 0 while ".5" is read. The sign is already
  // off because from_chars takes no plus, and q stops before an exponent, so "1e5" gives 1.
  if (q - p > (*p == '.' ? 1 : 0)) {
    const auto result = std::from_chars(p, q, v, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range)
      v = whole ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -v : v;
}

}  // namespace

int text_to_value(void* value, const char* text, char type, int width) {
  if (value == nullptr || text == nullptr) return 1;
  switch (ascii_upper(type)) {
    case 'B':
    case 'S':
      *static_cast<std::uint8_t*>(value) = static_cast<std::uint8_t>(leading_integer(text));
      break;
    case 'C': {
      // The value needs room for one byte more than this, for the terminator.
      const std::size_t cap = static_cast<std::size_t>(std::clamp(width, 0, FIELD_WIDTH_MAX));
      std::size_t n = 0;
      while (n < cap && text[n] != '\0') ++n;
      char* out = static_cast<char*>(value);
      std::memmove(out, text, n);
      out[n] = '\0';
      break;
    }
    case 'D':
      *static_cast<double*>(value) = leading_number(text);
      break;
    case 'F':
      *static_cast<float*>(value) = static_cast<float>(leading_number(text));
      break;
    case 'I':
      *static_cast<std::int16_t*>(value) = static_cast<std::int16_t>(leading_integer(text));
      break;
    case 'L':
      *static_cast<std::uint32_t*>(value) = static_cast<std::uint32_t>(leading_integer(text));
      break;
    case 'U':
    case 'Z':
      *static_cast<std::uint16_t*>(value) = static_cast<std::uint16_t>(leading_integer(text));
      break;
    default:
      break;
  }
  return 1;
}

void set_cursor_shape(int insert) { video_set_cursor_shape(insert ? 1 : 7, 7); }

// Only blanks at the end go, not tabs; a text of nothing but blanks becomes empty.
int trim_blanks(char* text) {
  if (text == nullptr) return 1;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  return 1;
}

int read_field_key(const Field* field) {
  for (;;) {
    const int key = key_read();
    if (key < 0x20 || key > 0x7e) return key;
    if (field == nullptr || (field->flags & (F_NO_TYPING | F_TOGGLE))) return key;
    const char c = static_cast<char>(key);
    if (ascii_upper(field->type) == 'C') {
      const char typed = (field->flags & F_UPPER) ? ascii_upper(c) : c;
      if (field->accepts == nullptr || std::strchr(field->accepts, typed) != nullptr) return typed;
    } else if (is_digit(c) || c == '.') {
      return key;
    }
    beep();
  }
}

namespace {

// One call of the editor: the field, where the cursor stands in its text, and the mode.
class FieldEditor {
 public:
  // The width is clamped once here because recount() writes its terminator at that index and
  // typed() stops there.
  FieldEditor(Form* form, Field* field, int index)
      : form_(form), field_(field), index_(index),
        width_(std::clamp(static_cast<int>(field->width), 0, FIELD_WIDTH_MAX)) {}

  int run();

 private:
  Window* window() const { return form_->window; }
  char* text() { return field_->buffer.data(); }
  bool no_typing() const { return (field_->flags & (F_NO_TYPING | F_TOGGLE)) != 0; }
  bool toggle() const { return (field_->flags & F_TOGGLE) != 0; }
  // Moves the low three colour bits to the background and leaves the foreground 0: 07h becomes
  // 70h, 1Eh becomes 60h.
  std::uint8_t highlight() const { return static_cast<std::uint8_t>((field_->attr & 7) << 4); }

  // The edit text, ended at the field's width, and its length.
  int recount() {
    // Set before strlen, so the length stays within width_ even if a handler filled the buffer.
    field_->buffer[static_cast<std::size_t>(width_)] = '\0';
    return static_cast<int>(std::strlen(text()));
  }
  // The field through its width: text left-aligned, padded with blanks, exactly `width` cells.
  void draw(std::uint8_t attr) {
    form_write(window(), field_->row, field_->col, attr, text(), width_);
  }
  void place_cursor() { win_move(window(), field_->row, field_->col + pos_); }
  void choice_to_text();
  void prompt();
  void clear_prompt();
  void typed(char c);
  bool editing_key(int key);
  void help(const char* file, int key);
  void soft_key(int key);
  void page_key(int key);
  bool exit_checks();

  Form* form_;
  Field* field_;
  int index_;
  int width_;
  int key_ = 0;
  // Between keys 0 <= pos_ <= len_ <= width_ holds, and the memmove lengths below depend on it.
  int pos_ = 0;
  int len_ = 0;
  bool insert_ = false;
  // Asks run() to leave the field; exit_checks() can take it back.
  bool done_ = false;
  bool closed_ = false;  // a handler closed the form: nothing more may be drawn
};

void FieldEditor::choice_to_text() { field_set_text(*field_, toggle_choice(*field_)); }

void FieldEditor::prompt() {
  const int row = window()->rows - 2;
  if (toggle())
    form_write(window(), row, PROMPT_COL, PROMPT_ATTR, TOGGLE_PROMPT);
  else if (field_->text != nullptr)
    form_write(window(), row, PROMPT_COL, PROMPT_ATTR, field_->text);
}

void FieldEditor::clear_prompt() {
  // The row and the choice of text must match prompt(), or part of the prompt stays on the window.
  const int row = window()->rows - 2;
  window()->attr = 0;
  if (toggle())
    form_write(window(), row, PROMPT_COL, 0, "", TOGGLE_PROMPT_CLEAR);
  else if (field_->text != nullptr)
    form_write(window(), row, PROMPT_COL, 0, "",
               static_cast<int>(std::min<std::size_t>(std::strlen(field_->text), 0x7fff)));
}

void FieldEditor::typed(char c) {
  // Here aux is a character count: with aux 2 and "12" entered, a third digit is not stored but
  // ends the edit as KEY_RIGHT. In a toggle, which never gets here, aux is a bit number.
  if ((field_->flags & F_AUTO_ADVANCE) && (pos_ >= field_->aux || len_ >= field_->aux)) {
    // The field is full: typing on moves to the next field.
    key_ = KEY_RIGHT;
    done_ = true;
    return;
  }
  char* t = text();
  const auto p = static_cast<std::size_t>(pos_);
  // Overtyping, and also insert mode at the end of the text, where nothing has to shift.
  if (!insert_ || pos_ >= len_) {
    if (pos_ >= width_) return;
    t[p] = c;
    // Only an appended character overwrites the terminator, so only then is a new one needed.
    if (pos_ == len_) t[p + 1] = '\0';
    ++pos_;
    len_ = std::max(len_, pos_);
  } else {
    if (len_ >= width_) return;
    // The + 1 carries the terminator along: c typed at position 2 of "abd" moves the d and its
    // NUL, giving "abcd".
    std::memmove(t + p + 1, t + p, static_cast<std::size_t>(len_ - pos_) + 1);
    t[p] = c;
    ++pos_;
    ++len_;
  }
  draw(highlight());
}

// Movement and editing inside the text. False when the key is not one of them.
bool FieldEditor::editing_key(int key) {
  char* t = text();
  const auto p = static_cast<std::size_t>(pos_);
  switch (key) {
    case KEY_LEFT:
      // At the start of the text, or at once in a field without typing, the arrow ends the edit;
      // run() has already put it in key_ for the caller.
      if (!no_typing() && pos_ > 0)
        --pos_;
      else
        done_ = true;
      return true;
    case KEY_RIGHT:
      if (!no_typing() && pos_ < len_)
        ++pos_;
      else
        done_ = true;
      return true;
    case KEY_FIELD_START:
      if (!no_typing()) pos_ = 0;
      return true;
    case KEY_TEXT_END:
      if (!no_typing()) pos_ = len_;
      return true;
    case KEY_CLEAR:
      if (!no_typing()) {
        std::fill_n(t, width_, '\0');
        pos_ = len_ = 0;
        draw(highlight());
      }
      return true;
    case KEY_BACKSPACE:
      if (!no_typing() && pos_ > 0) {
        // Closes the gap from the right, terminator included: with the cursor at 2 in "abc", the c
        // and its NUL move onto the b, giving "ac" with the cursor at 1.
        std::memmove(t + p - 1, t + p, static_cast<std::size_t>(len_ - pos_) + 1);
        --pos_;
        len_ = recount();
        draw(highlight());
      }
      return true;
    case KEY_DELETE:
      if (!no_typing() && len_ > 0 && pos_ < len_) {
        // One byte less than for Backspace, since the character under the cursor is not moved; the
        // count still includes the terminator.
        std::memmove(t + p, t + p + 1, static_cast<std::size_t>(len_ - pos_));
        len_ = recount();
        draw(highlight());
      }
      return true;
    case KEY_INSERT:
      if (!no_typing()) {
        insert_ = !insert_;
        set_cursor_shape(insert_ ? 1 : 0);
      }
      return true;
    default:
      return false;
  }
}

void FieldEditor::help(const char* file, int key) {
  KeyMapChange back;  // F10 leaves the help
  back.set(KEYMAP_F10, KEY_BACK);
  form_show_inactive(form_);
  help_show(window(), file, key);
  form_show_active(form_);
  // The field is still being edited, so its highlight is set again after the help.
  win_set_attr(window(), highlight());
}

void FieldEditor::soft_key(int key) {
  const SoftKeyHandler handler = form_->key_handlers[static_cast<std::size_t>(key - KEY_F1)];
  if (handler == nullptr) return;
  if (field_->flags & F_TRIM) trim_blanks(text());
  if (field_->flags & F_COMMIT) {
    // A toggle's value is its bit, already set by Tab: its choice text is never read back.
    if (!toggle()) text_to_value(field_->value, text(), field_->type, width_);
    if (!field_validate(window(), field_, key, index_, form_->context)) {
      len_ = pos_ = recount();
      draw(highlight());
      return;
    }
  }
  const int saved_field = form_->current_field;
  if (window() != form_->shared_window) form_show_inactive(form_);
  key = handler(form_->context, text(), key, form_, index_);
  form_->current_field = saved_field;
  if (window() == nullptr) {  // the handler closed the form
    closed_ = true;
    key_ = key;
    done_ = true;
    return;
  }
  if (window() != form_->shared_window) form_show_active(form_);
  if (key == KEY_BACK) {
    key_ = key;
    done_ = true;
  }
  len_ = recount();
  pos_ = 0;
  draw(highlight());
  win_refresh(window());
}

// Unlike a soft key, a page key commits whatever F_COMMIT says, and the page handler runs only if
// validation passes. A non-zero result from it ends the edit; with 0 the user stays in the field
// unless the form was closed.
void FieldEditor::page_key(int key) {
  if (form_->page_handler == nullptr) return;
  if (!toggle()) {
    if (field_->flags & F_TRIM) trim_blanks(text());
    text_to_value(field_->value, text(), field_->type, width_);
  }
  if (field_validate(window(), field_, key, index_, form_->context)) {
    if (form_->page_handler(form_->context, text(), key, form_, index_) != 0) {
      key_ = key;
      done_ = true;
    }
    if (window() == nullptr) {
      closed_ = true;
      key_ = key;
      done_ = true;
      return;
    }
  }
  len_ = recount();
  pos_ = 0;
  draw(highlight());
  win_refresh(window());
  if (done_) form_show_active(form_);
}

// After the edit was ended: commit and validate. False sends the user back into the field.
bool FieldEditor::exit_checks() {
  if (key_ == KEY_PGUP || key_ == KEY_PGDN) {
    key_ = KEY_HOME;  // the page handler has committed already
    return true;
  }
  if (!toggle()) text_to_value(field_->value, text(), field_->type, width_);
  if (!field_validate(window(), field_, key_, index_, form_->context)) {
    // No key can come to mend the text (the program is stopping, the terminal has gone):
    // the edit ends on its key with the text refused, and the screen backs out from there.
    if (key_input_ended()) return true;
    len_ = recount();
    pos_ = 0;
    draw(highlight());
    done_ = false;
    return false;
  }
  return true;
}

int FieldEditor::run() {
  if (field_->flags & (F_LABEL | F_DISPLAY)) return form_->last_key;
  form_->current_field = index_;
  if (window() == nullptr) return form_->last_key;
  if (toggle()) choice_to_text();
  prompt();
  len_ = recount();
  pos_ = 0;
  draw(highlight());
  place_cursor();

  for (;;) {
    win_refresh(window());
    const int key = read_field_key(field_);
    key_ = key;
    if (key >= 0x20 && key <= 0x7e) {
      if (!no_typing()) typed(static_cast<char>(key));
    } else if (editing_key(key)) {
    } else if (key == KEY_TAB || key == KEY_BACKTAB) {
      if (toggle() && field_->value != nullptr) {
        *static_cast<std::uint8_t*>(field_->value) ^=
            static_cast<std::uint8_t>(1u << (field_->aux & 7));
        choice_to_text();
        len_ = recount();
        pos_ = std::min(pos_, len_);
        draw(highlight());
        place_cursor();
        win_refresh(window());
      } else if (pos_ >= field_->min_pos) {
        text()[len_] = '\0';
        done_ = true;
      }
    } else if (key == KEY_UP || key == KEY_DOWN || key == KEY_HOME || key == KEY_END ||
               key == KEY_CTRL_E || key == KEY_ENTER || is_form_exit_code(key)) {
      if (pos_ >= field_->min_pos) {
        text()[len_] = '\0';
        done_ = true;
        if (field_->flags & F_TRIM) trim_blanks(text());
        win_refresh(window());
      }
    } else if (key == KEY_FIELD_HELP) {
      if (field_->help_file != nullptr) help(field_->help_file, key);
    } else if (key == KEY_WINDOW_HELP) {
      if (form_->help_file != nullptr) help(form_->help_file, key);
    } else if (key >= KEY_F1 && key <= KEY_F10) {
      soft_key(key);
    } else if (key == KEY_PGUP || key == KEY_PGDN) {
      page_key(key);
    }
    if (closed_) return key_;
    place_cursor();
    if (done_ && exit_checks()) break;
    if (!done_) place_cursor();
  }

  clear_prompt();
  draw(static_cast<std::uint8_t>(field_->attr | field_->attr2));
  window()->attr = 0;
  set_cursor_shape(0);
  return key_;
}

}  // namespace

int field_edit(Form* form, Field* field, int index) {
  if (form == nullptr) return KEY_RIGHT;
  if (field == nullptr) return form->last_key;
  return FieldEditor(form, field, index).run();
}
