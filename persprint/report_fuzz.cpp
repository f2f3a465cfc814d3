// Any bytes of any length as a personality file: load them as persprint does and write the
// whole report. Nothing may read outside the record or trip the sanitizers.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/file_util.h"
#include "common/personality.h"
#include "persprint/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/persprint-fuzz-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(tmpl);
  }();
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!fd || write_all(fd.get(), data, size) != 0) std::abort();
  fd.reset();

  PersonalityRecord record{};
  const LoadResult loaded = load_personality(path, record, OpenFor::read_only);
  if (!loaded.ok) std::abort();
  if (loaded.bytes != (size < PERSONALITY_SIZE ? size : PERSONALITY_SIZE)) std::abort();
  std::tm today{};
  today.tm_mon = 11;
  today.tm_mday = 31;
  today.tm_year = 124;
  const std::string text = report_text(record, path, today);
  if (text.find("* * * * End of Data * * * *\n") == std::string::npos) std::abort();
  return 0;
}
