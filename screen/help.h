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
