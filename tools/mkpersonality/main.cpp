// mkpersonality: writes the sample personality files.
//   mkpersonality DIR          every sample into DIR as NAME.per
//   mkpersonality NAME FILE    one sample into FILE
//   mkpersonality --list       the samples and what they show
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/personality.h"
#include "tools/mkpersonality/samples.h"

namespace {

// Turns the built-in samples into personality files. main chooses the form of the call by the
// number of arguments and the first of them, and both writing forms go through write_sample, which
// builds, saves and reports a failure. A failed write exits with 1, an unknown name or a wrong
// call with 2.
void usage(std::FILE* out) {
  std::fputs(
      "Usage: mkpersonality DIR\n"
      "       mkpersonality NAME FILE\n"
      "       mkpersonality --list\n"
      "Writes the sample personality files (10246 bytes each): all of them into DIR as\n"
      "NAME.per, or the one called NAME into FILE.\n",
      out);
}

bool write_sample(const Sample& s, const std::string& path) {
  const PersonalityRecord record = s.build();
  const SaveResult saved = save_personality(path, record);
  if (!saved.ok) {
    std::fprintf(stderr, "mkpersonality: cannot write %s: %s\n", path.c_str(),
                 file_error_text(saved.error));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    usage(stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("mkpersonality %s\n", RVX_VERSION);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const Sample& s : samples()) {
      // A string_view need not end in a NUL, so its length is passed as the precision, which
      // printf expects as an int.
      std::printf("%-14.*s %.*s\n", static_cast<int>(s.name.size()), s.name.data(),
                  static_cast<int>(s.description.size()), s.description.data());
    }
    return 0;
  }
  // A first argument starting with '-' is not taken as a directory, so a mistyped option ends at
  // the usage text.
  if (argc == 2 && argv[1][0] != '-') {
    bool ok = true;
    for (const Sample& s : samples()) {
      // write_sample stands left of && and so runs even when ok is already false: one failed file
      // does not keep the others from being written, but the exit status is still 1.
      ok = write_sample(s, std::string(argv[1]) + "/" + std::string(s.name) + ".per") && ok;
    }
    return ok ? 0 : 1;
  }
  if (argc == 3 && argv[1][0] != '-') {
    const Sample* s = find_sample(argv[1]);
    if (s == nullptr) {
      std::fprintf(stderr, "mkpersonality: no sample called %s (see --list)\n", argv[1]);
      return 2;
    }
    return write_sample(*s, argv[2]) ? 0 : 1;
  }
  usage(stderr);
  return 2;
}
