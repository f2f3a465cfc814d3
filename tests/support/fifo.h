// A FIFO for the tests of what refuses one without blocking. Only POSIX file systems have
// them: on Windows make_fifo fails, and the tests that call it are POSIX_ONLY there.
#pragma once

#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

inline bool make_fifo(const std::string& path) {
#if defined(_WIN32)
  (void)path;
  return false;
#else
  return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}
