// The field editor: edits one Field of an open Form in place, with overwrite and insert,
// toggles, field and window help, soft-key and page handlers, and finally converts the
// edit text into the field's value and asks its validator.
#pragma once

#include "screen/form.h"

// Edits field `index` of the form and returns the key that ended the edit. The form must
// be open and its key bar shown (form_run does both).
int field_edit(Form* form, Field* field, int index);

// key_read with the field's input filter: type C takes any printable key (upper case with
// F_UPPER) that its `accepts` holds, other types only the digits and '.', beeping at the
// rest.
int read_field_key(const Field* field);

// Converts `text` into the variable at `value` by the type letter; 1. Nothing happens for
// a null value or an unknown letter. C copies at most `width` characters and ends them.
int text_to_value(void* value, const char* text, char type, int width);

// Replaces trailing blanks by zero bytes; 1.
int trim_blanks(char* text);

// Block cursor for insert (1), underline otherwise (0).
void set_cursor_shape(int insert);
