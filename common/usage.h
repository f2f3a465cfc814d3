// How every program answers a command line it cannot take: one line that says what was
// wrong, then where the whole usage is, and status 2.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

inline constexpr int USAGE_ERROR_STATUS = 2;

// "PROGRAM: WHAT" and "Try 'PROGRAM --help'." on `err`; returns USAGE_ERROR_STATUS.
inline int usage_error(const char* program, std::string_view what, std::FILE* err = stderr) {
  std::fprintf(err, "%s: %.*s\nTry '%s --help'.\n", program, static_cast<int>(what.size()),
               what.data(), program);
  return USAGE_ERROR_STATUS;
}

// What getopt_long's '?' (unknown option) or ':' (option without its value) is about:
// `given` is argv[optind - 1], `option_char` getopt's optopt. A short option is named alone, also
// inside a cluster ("-bx" names -x); a long one without the value given to it.
inline std::string option_problem(int returned, const char* given, int option_char) {
  std::string name;
  if (std::strncmp(given, "--", 2) == 0) {
    // A long option is named without the value given to it ("--band=Q" names --band).
    name.assign(given, std::strcspn(given, "="));
  } else if (option_char > 0 && option_char < 128) {
    name = std::string("-") + static_cast<char>(option_char);
  } else {
    name = given;
  }
  return (returned == ':' ? "option needs a value: " : "unknown option: ") + name;
}
