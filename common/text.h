// printf-style formatting into a std::string of whatever length the text needs. The format
// is checked against its arguments at compile time, so it must be a literal of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The format check of a printf-style function whose format is argument F and whose values
// start at argument A. On Windows the C library's printf is the standard one (%zu), which
// the compiler knows as gnu_printf rather than the old runtime's printf.
#if defined(__MINGW32__)
#define RVX_PRINTF(F, A) __attribute__((format(gnu_printf, F, A)))
#else
#define RVX_PRINTF(F, A) __attribute__((format(printf, F, A)))
#endif

std::string text_printf(const char* format, ...) RVX_PRINTF(1, 2);

// Upper case of an ASCII letter; any other character as it is, whatever the locale.
constexpr char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A file name as a one-line message shows it: as it is, unless it holds a control character
// (a line end above all, which would split the line); then quoted as the shell's $'...'
// would, so that the line stays one line and the name can be pasted back.
std::string name_for_line(std::string_view name);

// A file name as it may be shown in a report or a message: each control character (C0,
// DEL, and C1 whether a raw byte or encoded in UTF-8) as '?', so that a name cannot act on
// the reader's terminal; every other byte, UTF-8 letters included, as it is.
std::string visible_file_name(std::string_view name);

// A text in lines of at most `width` characters, broken at spaces (a word longer than a
// line is broken inside it). With `max_lines` > 0, the last line that fits ends the text,
// shortened at a word end and marked "..." where more was left out.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width,
                                    std::size_t max_lines = 0);

// The text as one line of at most `width` characters: whole when it fits, else cut at the
// end of a word and marked "...".
std::string fit_words(std::string_view text, std::size_t width);

// The text as one line of at most `width` bytes that keeps its end: whole when it fits, else
// "..." and as much of its end as there is room for, from a whole UTF-8 character on. For a
// message that begins with a file's path and ends with what became of the file.
std::string keep_end(std::string_view text, std::size_t width);
