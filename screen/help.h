// The help viewer: shows a plain text file from the help directory page by page in a
// framed window over the form that asked for it, until F10 or Esc.
#pragma once

#include <cstddef>
#include <string>

#include "screen/form.h"

// Largest help text shown; a bigger file is refused with "Could not display file.".
inline constexpr std::size_t HELP_SIZE_MAX = std::size_t{4} << 20;
// Longest path of a help file.
inline constexpr std::size_t HELP_PATH_MAX = 4095;

// The help directory: HELP below the program directory (matched ignoring letter case), else
// the installed one (find_help_directory), unless set. An empty directory means the current one.
const std::string& help_directory();
void help_set_directory(std::string dir);

// Shows help file `name`: the narrow window for KEY_FIELD_HELP, the full width for any other
// key. 0 when the file cannot be shown (after saying so), 1 otherwise. `window` is the
// calling form's and is not used.
int help_show(Window* window, const char* name, int key);

// Pages through the loaded text until the user leaves; 1.
int help_page(Form* help_form, std::size_t length);

// Draws one page (`rows` text rows of `columns` characters) of the loaded text from the
// current position and returns the number of text bytes it took.
std::size_t help_draw_page(Window* window, int rows, int columns, std::size_t length);

// A refused key: beep, then the message in a box over the dimmed help window.
void help_message(const char* text);
