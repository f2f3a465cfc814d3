// A C stream that keeps what a program's code writes to it, and one that reads a given text:
// a file in a scratch folder, opened in binary, so the text is byte for byte what was written
// on every system (no open_memstream or fmemopen, which only POSIX has).
#pragma once

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

class StreamFile {
 public:
  // An empty stream to write to; with `text`, a stream that reads it.
  StreamFile() : file_(std::fopen(dir_.file("stream").c_str(), "w+b")) {}
  explicit StreamFile(const std::string& text) : StreamFile() {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::rewind(file_);
  }
  ~StreamFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  std::FILE* file() const { return file_; }
  // All that was written so far; the stream goes on writing at its end.
  std::string text() const {
    std::fflush(file_);
    std::string out;
    std::rewind(file_);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) out.append(buf, n);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  TempDir dir_;
  std::FILE* file_;
};
