// Form tables on the screen: open, fill, draw, blank, frames, close, and the navigation
// loop that hands each focusable field to the field editor.
#include "common/text.h"
#include "screen/form.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "screen/field.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

constexpr std::uint8_t FRAME_ACTIVE_ATTR = 0x0B;
constexpr std::uint8_t FRAME_INACTIVE_ATTR = 0x02;

// Text copying, toggle lookup and blanking all take the width through here, so a negative width
// counts as 0 and a too large one stops at FIELD_WIDTH_MAX.
int clamp_width(int width) { return std::clamp(width, 0, FIELD_WIDTH_MAX); }

// Unsigned decimal, empty for 0 unless `zero_shown`.
void put_unsigned(char* out, std::size_t size, unsigned long value, bool zero_shown) {
  if (value == 0 && !zero_shown) {
    out[0] = '\0';
    return;
  }
  // std::to_chars writes no terminator, so the last byte of `out` is held back for it; a number
  // that does not fit leaves an empty text.
  auto [end, ec] = std::to_chars(out, out + size - 1, value);
  *(ec == std::errc{} ? end : out) = '\0';
}

// Fixed notation with six decimals, as "%f" prints it; empty for 0.0.
void put_fixed(char* out, std::size_t size, double value) {
  // Negative zero compares equal as well and also gives an empty text.
  if (value == 0.0) {
    out[0] = '\0';
    return;
  }
  auto [end, ec] = std::to_chars(out, out + size - 1, value, std::chars_format::fixed, 6);
  *(ec == std::errc{} ? end : out) = '\0';
}

void draw_frame(Form* form, int style, std::uint8_t attr) {
  Window* w = form->window;
  // Coordinates are relative to the window, which has one row more than top to bottom: top 5 and
  // bottom 20 give rows 0 to 16.
  win_box(w, attr, style, 0, form->bottom - form->top + 1, 0, form->right - form->left);
}

}  // namespace

bool field_focusable(const Field& field) { return (field.flags & (F_DISPLAY | F_LABEL)) == 0; }

bool is_form_exit_code(int key) {
  return key == KEY_BACK || key == -39 || key == -36 || key == -35 || (key >= -29 && key <= -20);
}

void form_put_cell(Window* window, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  // Clipping happens here for each cell, so callers may pass positions outside the window; those
  // writes are dropped.
  if (window == nullptr || row < 0 || col < 0 || row >= window->rows || col >= window->cols) return;
  window->ch_at(row, col) = ch;
  window->attr_at(row, col) = attr;
}

void form_write(Window* window, int row, int col, std::uint8_t attr, const char* text,
                int cells) {
  if (window == nullptr) return;
  const auto shown = static_cast<std::uint8_t>(win_set_attr(window, attr));
  const std::size_t length = text == nullptr ? 0 : std::strlen(text);
  // A negative `cells` takes the text's own length. Otherwise exactly that many cells are written:
  // "AB" with 5 gives "AB" and three blanks, and a null text gives blanks only.
  const int count = cells >= 0 ? cells : static_cast<int>(std::min<std::size_t>(length, 0x7fff));
  if (row < 0 || row >= window->rows) return;
  for (int i = 0; i < count; ++i) {
    const int c = col + i;
    if (c >= window->cols) break;
    // Text starting left of the window loses its head but keeps its place: at column -2 the third
    // character lands in column 0.
    if (c < 0) continue;
    const auto index = static_cast<std::size_t>(i);
    const char ch = index < length ? text[index] : ' ';
    form_put_cell(window, row, c, static_cast<std::uint8_t>(ch), shown);
  }
}

// `text` holds both choices, the one for a set bit first. With "ON \0OFF", width 3 and aux 1, a
// byte of 0x02 shows "ON " and 0x00 skips 3 + 1 characters to "OFF". The first choice must
// therefore be exactly `width` long. A null value counts as a clear bit.
const char* toggle_choice(const Field& field) {
  if (field.text == nullptr) return "";
  const auto* byte = static_cast<const std::uint8_t*>(field.value);
  const bool set = byte != nullptr && ((*byte >> (field.aux & 7)) & 1) != 0;
  return set ? field.text : field.text + clamp_width(field.width) + 1;
}

void field_set_text(Field& field, const char* text) {
  const auto width = static_cast<std::size_t>(clamp_width(field.width));
  // The whole buffer is cleared first, so nothing of a longer old text survives behind a shorter
  // one. For the same reason `text` must not point into this buffer.
  field.buffer.fill('\0');
  std::size_t n = 0;
  while (n < width && text[n] != '\0') ++n;
  std::memcpy(field.buffer.data(), text, n);
}

void field_fill(Field& field) {
  // Large enough for the longest double in fixed notation: 309 digits before the point, the point,
  // six decimals and a sign.
  char text[400];
  text[0] = '\0';
  const char* shown = text;
  const void* v = field.value;
  // The letter's case does not matter. B and S both read one byte, U and Z both 16 bits; they
  // differ at zero, which B and U show as empty and S and Z as "0".
  switch (ascii_upper(field.type)) {
    case 'B':
      put_unsigned(text, sizeof text, *static_cast<const std::uint8_t*>(v), false);
      break;
    case 'S':
      put_unsigned(text, sizeof text, *static_cast<const std::uint8_t*>(v), true);
      break;
    case 'C':
      // A toggle's value is a byte of bits, not a string, so its text comes from the choices.
      shown = (field.flags & F_TOGGLE) ? toggle_choice(field) : static_cast<const char*>(v);
      break;
    case 'D':
      put_fixed(text, sizeof text, *static_cast<const double*>(v));
      break;
    case 'F':
      put_fixed(text, sizeof text, static_cast<double>(*static_cast<const float*>(v)));
      break;
    case 'I': {
      const std::int16_t i = *static_cast<const std::int16_t*>(v);
      if (i != 0) {
        // Converted directly because the value is signed: -5 must give "-5", which put_unsigned
        // cannot produce.
        auto [end, ec] = std::to_chars(text, text + sizeof text - 1, i);
        *(ec == std::errc{} ? end : text) = '\0';
      }
      break;
    }
    case 'L':
      put_unsigned(text, sizeof text, *static_cast<const std::uint32_t*>(v), false);
      break;
    case 'U':
      put_unsigned(text, sizeof text, *static_cast<const std::uint16_t*>(v), false);
      break;
    case 'Z':
      put_unsigned(text, sizeof text, *static_cast<const std::uint16_t*>(v), true);
      break;
    default:
      break;  // an unknown letter leaves an empty text
  }
  field_set_text(field, shown);
}

int form_open(Form* form) {
  // A form that already has a window is refused too; opening it again would lose the pointer to
  // the first one.
  if (form == nullptr || form->window != nullptr) {
    message_box(MESSAGE_ATTR, "OPEN: NULL Pointer ERROR", MSG_CONTINUE);
    return 0;
  }
  Window* w = win_new_rect(form->top, form->bottom + 1, form->left, form->right);
  if (w == nullptr) {
    message_box(MESSAGE_ATTR, "OPEN: NULL Pointer ERROR", MSG_CONTINUE);
    return 0;
  }
  // Must be set before the frame is drawn, since draw_frame takes the window from the form.
  form->window = w;
  draw_frame(form, 0, FRAME_INACTIVE_ATTR);
  return 1;
}

int form_close(Form* form) {
  if (form == nullptr || form->window == nullptr) {
    message_box(MESSAGE_ATTR, "Close: NULL Pointer ERROR", MSG_CONTINUE);
    return 0;
  }
  win_delete(form->window);
  // The null pointer marks the form as closed: form_open accepts it again, and run_fields sees
  // that a handler closed it.
  form->window = nullptr;
  return 1;
}

void form_fill(Form* form) {
  if (form == nullptr) return;
  // field_fill reads through the value pointer unchecked, so fields without a value are left out
  // here and keep their buffer.
  for (Field& f : form->fields)
    if (!(f.flags & F_LABEL) && f.value != nullptr) field_fill(f);
}

void form_draw(Form* form) {
  if (form == nullptr || form->window == nullptr) return;
  for (Field& f : form->fields) {
    // Both attributes are combined: 0x06 and 0x08 draw as 0x0E.
    const auto attr = static_cast<std::uint8_t>(f.attr | f.attr2);
    if (f.flags & F_LABEL)
      form_write(form->window, f.row, f.col, attr, f.text);
    else
      form_write(form->window, f.row, f.col, attr, f.buffer.data());
  }
  form->window->attr = 0;
  win_overlay(form->window, screen_image);
}

void form_blank(Form* form) {
  if (form == nullptr || form->window == nullptr) return;
  for (Field& f : form->fields) {
    if (f.flags & F_LABEL) continue;
    // Only the edit text is emptied; the variable behind the field keeps its value, and form_fill
    // brings it back.
    f.buffer[0] = '\0';
    form_write(form->window, f.row, f.col, f.attr, "", clamp_width(f.width));
  }
  form->window->attr = 0;
  win_overlay(form->window, screen_image);
}

void form_show_active(Form* form) {
  if (form == nullptr) return;
  // A form drawing in a shared window gets no active frame, but its key labels are still shown.
  if (form->window != nullptr && form->window != form->shared_window)
    draw_frame(form, 1, FRAME_ACTIVE_ATTR);
  keybar_draw(keybar_window, form->key_labels);
}

void form_show_inactive(Form* form) {
  if (form == nullptr || form->window == nullptr) return;
  draw_frame(form, 0, FRAME_INACTIVE_ATTR);
  win_overlay(form->window, screen_image);
}

int field_validate(Window* window, Field* field, int key, int index, void* context) {
  if (field == nullptr || field->validator == nullptr) return 1;
  // The key is narrowed to eight bits, so a validator must compare it with codes narrowed the same
  // way.
  return field->validator(context, window, field->value, field->buffer.data(),
                          static_cast<std::int8_t>(key), index);
}

namespace {

// A form on which nothing can hold the cursor still answers its exit keys.
int wait_for_exit_key(Form* form) {
  form_show_active(form);
  win_refresh(form->window);
  int key = KEY_NONE;
  while (!is_form_exit_code(key = key_read())) {
  }
  form->last_key = key;
  form_show_inactive(form);
  return key;
}

// The navigation loop. Handlers may change which fields are focusable while the form runs,
// so the first and last focusable fields are looked up afresh each time.
int run_fields(Form* form, int start) {
  // The count is read once: a handler may change the fields' flags during the run, but not the
  // length of the table.
  const int n = form->field_count();
  const auto field = [form](int k) -> Field& { return form->fields[static_cast<std::size_t>(k)]; };
  const auto focusable = [&](int k) { return field_focusable(field(k)); };
  const auto first_focusable = [&] {
    for (int k = 0; k < n; ++k)
      if (focusable(k)) return k;
    return -1;
  };
  const auto last_focusable = [&] {
    for (int k = n - 1; k >= 0; --k)
      if (focusable(k)) return k;
    return -1;
  };

  int i = (start < 0 || start >= n) ? 0 : start;
  // Makes the skip below go forward when the start field cannot take the cursor.
  form->last_key = KEY_RIGHT;
  int sticky = 0;
  form_show_active(form);
  for (;;) {
    // Has to come before the skip loop, which would never end without a focusable field; it also
    // covers an empty table.
    if (first_focusable() < 0) return wait_for_exit_key(form);
    while (!focusable(i)) {
      if (form->last_key == KEY_UP || form->last_key == KEY_LEFT)
        i = i == 0 ? n - 1 : i - 1;
      else
        i = i + 1 == n ? 0 : i + 1;
    }
    // Up and Down keep the column where vertical movement began. Going down from column 40 through
    // a row with only column 10 returns to column 40 in the next row that has it.
    if (form->last_key != KEY_UP && form->last_key != KEY_DOWN) sticky = field(i).col;
    const int key = field_edit(form, &field(i), i);
    form->last_key = key;
    const int row = field(i).row;
    if (form->window == nullptr) return key;  // a handler closed the form under us
    // Asked again because the edit may have run a handler that changed the flags; the moves below
    // rely on at least one focusable field.
    if (first_focusable() < 0) {
      if (is_form_exit_code(key)) {
        form_show_inactive(form);
        return key;
      }
      return wait_for_exit_key(form);
    }

    if (key == KEY_LEFT) {
      int k = i - 1;
      while (k >= 0 && !focusable(k)) --k;
      i = k >= 0 ? k : last_focusable();
    } else if (key == KEY_RIGHT) {
      i = i + 1 == n ? 0 : i + 1;
    } else if (key == KEY_UP) {
      // Relies on the table being ordered by row, then column. `k` becomes the last focusable
      // field above, or the table's last field when there is none. From there the scan goes back
      // to the first one at or left of `sticky`: with columns 10 and 40 above and `sticky` 30, it
      // picks 10.
      int k = i - 1;
      while (k >= 0 && !(focusable(k) && field(k).row < row)) --k;
      if (k < 0) k = n - 1;
      int pick = k;
      for (int j = k; j >= 0; --j) {
        if (focusable(j) && field(j).col <= sticky) {
          pick = j;
          break;
        }
      }
      i = pick;
    } else if (key == KEY_DOWN) {
      // Finds the first focusable field in a lower row, wrapping to the top, then the rightmost
      // one in that row not beyond `sticky`: of columns 10, 30 and 50 with `sticky` 35, it takes
      // 30. If even the first lies further right, that one is used.
      int k = i + 1;
      while (k < n && !(focusable(k) && field(k).row > row)) ++k;
      if (k >= n) k = first_focusable();
      const int target = field(k).row;
      int best = k;
      for (int j = k; j < n; ++j) {
        const Field& f = field(j);
        if (f.row != target || f.col > sticky) break;
        if (!focusable(j)) continue;
        best = j;
        if (f.col == sticky) break;
      }
      i = best;
    } else if (key == KEY_HOME) {
      form->last_key = KEY_RIGHT;
      // Field 0 may be a label; the skip at the top of the loop then moves on to the first
      // focusable field.
      i = 0;
    } else if (key == KEY_END) {
      form->last_key = KEY_RIGHT;
      i = last_focusable();
    } else if (is_form_exit_code(key)) {
      // `last_key` still holds the exit key here, and the window stays open until form_close.
      form_show_inactive(form);
      return key;
    } else {
      // Any other key advances like Right and is recorded as Right, so the skip goes forward.
      form->last_key = KEY_RIGHT;
      i = i + 1 == n ? 0 : i + 1;
    }
  }
}

}  // namespace

int form_run(Form* form, int start) {
  if (form == nullptr || form->window == nullptr)
    return message_box(MESSAGE_ATTR, "Get: NULL Pointer ERROR", MSG_CONTINUE);
  return run_fields(form, start);
}
