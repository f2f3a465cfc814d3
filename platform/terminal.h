// The terminal a program's standard streams may be: whether a stream is one, how wide it
// is, and throwing away what was typed ahead. On Windows the terminal is the console: a
// stream whose handle is a console's, as wide as the console's window.
#pragma once

#include <cstdio>
#include <optional>

// Whether `stream` is a terminal (a pipe, a file or a closed stream is not).
bool is_terminal(std::FILE* stream);

// The columns of the terminal `stream` shows on; nullopt when it is no terminal or does not
// say.
std::optional<int> terminal_columns(std::FILE* stream);

// Throws away the input typed on the terminal `stream` and not read yet, so that only what
// is typed from now on answers; nothing happens when it is no terminal.
void discard_terminal_input(std::FILE* stream);
