// Any bytes of any length as a personality file: load them as persprint does and write the
// whole report and both exports. Nothing may read outside the record or trip the sanitizers.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_util.h"
#include "common/personality.h"
#include "exchange/export.h"
#include "persprint/report.h"

namespace {
std::string scratch_path;
void remove_scratch() {
  if (!scratch_path.empty()) ::unlink(scratch_path.c_str());
}
}  // namespace

// Lets inputs grow to a whole personality and past it (the default limit is 4096 bytes, which
// never reaches the radio-wide fields), and starts from the sample personalities.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> extra;
  static std::vector<char*> args;
  bool has_max_len = false;
  for (int i = 1; i < *argc; ++i) {
    if (std::string_view((*argv)[i]).starts_with("-max_len=")) has_max_len = true;
  }
  if (!has_max_len) extra.push_back("-max_len=10500");
  extra.push_back(std::string("-seed_inputs=") + RVX_EXAMPLES_DIR "/scan-vhf.per," +
                  RVX_EXAMPLES_DIR "/system-uhf.per," + RVX_EXAMPLES_DIR "/system-800.per," +
                  RVX_EXAMPLES_DIR "/standard-vhf.per");
  args.assign(*argv, *argv + *argc);
  for (std::string& e : extra) args.push_back(e.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/persprint-fuzz-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    ::close(fd);
    scratch_path = tmpl;
    std::atexit(remove_scratch);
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
  // The warnings about doubtful contents: whole lines, whatever the bytes and the length.
  for (const std::string& w : personality_warnings(record, static_cast<long long>(size)))
    if (w.empty() || w.find('\n') != std::string::npos) std::abort();
  // The exports of the same record: whole documents, whatever the bytes.
  if (!json_text(record, path).ends_with("}\n")) std::abort();
  if (!csv_text(record).starts_with("Location,Name,Frequency,")) std::abort();
  return 0;
}
