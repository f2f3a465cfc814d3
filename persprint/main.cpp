// persprint FILE [OUT]: prints a personality file as a plain-text report, to standard output
// or into OUT. OUT is replaced only by a complete report.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_util.h"
#include "platform/local_time.h"
#include "common/personality.h"
#include "common/text.h"
#include "common/usage.h"
#include "persprint/formats.h"
#include "persprint/report.h"

namespace {

void usage(std::FILE* out) {
  std::fputs(
      "Usage: persprint FILE [OUT]\n"
      "       persprint --format json|csv FILE [OUT]\n"
      "Prints the personality file FILE as a plain-text report: header, radio text, radio\n"
      "options, Page 47, DTMF, QX Star and scan options, and the channel data. The report\n"
      "goes to standard output (also when OUT is -), or replaces the file OUT once it is\n"
      "complete. Control characters in the file's texts are shown as '?'; a file that does\n"
      "not look like a personality gets a warning on standard error.\n"
      "\n"
      "  -f, --format F text (the report, default), json (the whole record) or csv (one\n"
      "                 row per channel, in the columns of CHIRP's CSV files)\n"
      "      --force    replace OUT also when it is not output of persprint (without it\n"
      "                 a personality file or any other file is never replaced)\n"
      "  -h, --help     show this text\n"
      "  -V, --version  show the version\n"
      "\n"
      "Exit status: 0 printed, 1 the file could not be read or the report not written,\n"
      "2 wrong arguments.\n",
      out);
}

int usage_error(std::string_view what) { return ::usage_error("persprint", what); }

// Writes the whole report to OUT. A regular file (or a new one) is replaced atomically; a
// device or pipe given as OUT, such as a printer port, is written directly.
int write_output(const std::string& out_path, const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (const FileStatus st = file_status(out_path); st.exists() && !st.regular()) {
    if (st.directory()) return EISDIR;
    FileError opened;
    UniqueFd fd = open_file(out_path, FileAccess::write, opened);
    if (!fd) return opened.os_error;
    if (const int e = write_all(fd, bytes, text.size()); e != 0) return e;
    return close_file(fd);
  }
  return replace_file_atomically(out_path, bytes, text.size());
}

// Why OUT must not be replaced without --force: an existing regular file with contents that
// is not output of this program (a personality file above all, "persprint a.per b.per").
// Empty when it may be replaced: no such file, an empty one, a device, a report of ours.
std::string refusal_to_replace(const std::string& out_path) {
  FileError error;
  UniqueFd fd = open_regular(out_path, FileAccess::read, error);
  if (!fd) return {};  // none, or not a regular file: the write says what it finds
  const FileStatus st = file_status(fd);
  if (!st.exists() || st.size == 0) return {};
  unsigned char head[256];
  const ReadAllResult got = read_all(fd, head, sizeof head);
  if (looks_like_our_output({reinterpret_cast<const char*>(head), got.bytes})) return {};
  if (static_cast<std::size_t>(st.size) == PERSONALITY_SIZE) return "looks like a personality file";
  return "is not a report of persprint";
}

bool same_file(const std::string& a, const std::string& b) {
  return file_status(a).same_file(file_status(b));
}

}  // namespace

int main(int argc, char** argv) {
  // A report being written goes to a temporary file beside OUT; a signal must not leave it.
  remove_temporary_file_on_signals();
  enum { OPT_FORMAT = 'f', OPT_FORCE = 256 };
  static constexpr option LONG_OPTIONS[] = {
      {"format", required_argument, nullptr, OPT_FORMAT},
      {"force", no_argument, nullptr, OPT_FORCE},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  ExportFormat format = ExportFormat::text;
  bool force = false;
  for (int c; (c = getopt_long(argc, argv, ":f:hV", LONG_OPTIONS, nullptr)) != -1;) {
    switch (c) {
      case OPT_FORMAT: {
        const auto f = export_format(optarg);
        if (!f) return usage_error("--format takes text, json or csv");
        format = *f;
        break;
      }
      case OPT_FORCE: force = true; break;
      case ':': return usage_error("--format takes text, json or csv");  // its one value
      case 'h': usage(stdout); return 0;
      case 'V': std::printf("persprint %s\n", RVX_VERSION); return 0;
      default: return usage_error(option_problem(c, argv[optind - 1], optopt));
    }
  }
  const std::vector<std::string> operands(argv + optind, argv + argc);
  if (operands.empty()) return usage_error("no personality file given");
  // A third name is refused rather than ignored: "persprint *.per" would otherwise replace
  // the second personality file with the report of the first.
  if (operands.size() > 2) return usage_error("too many arguments");

  const std::string& path = operands[0];
  const std::string shown = visible_file_name(path);  // in messages: no control characters
  PersonalityRecord record{};
  const LoadResult loaded = load_personality(path, record, OpenFor::read_only);
  if (!loaded.ok) {
    std::fprintf(stderr, "persprint: cannot read personality file %s: %s\n", shown.c_str(),
                 file_error_text(loaded.error));
    return 1;
  }
  if (!loaded.complete()) {
    std::fprintf(stderr,
                 "persprint: warning: %s holds %zu bytes, not %zu; the missing part is "
                 "reported as zero\n",
                 shown.c_str(), loaded.bytes, PERSONALITY_SIZE);
  }
  const FileStatus st = file_status(path);
  const long long size = st.exists() ? st.size : -1;
  // The short file has had its own warning above.
  for (const std::string& w : personality_warnings(record, loaded.complete() ? size : -1)) {
    std::fprintf(stderr, "persprint: warning: %s does not look like a personality: %s\n",
                 shown.c_str(), w.c_str());
  }

  const std::tm today = to_local_time(std::time(nullptr));

  if (operands.size() == 1 || operands[1] == "-") {
    if (!write_text(stdout, export_text(format, record, path, today))) {
      std::fprintf(stderr, "persprint: cannot write the report: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }

  const std::string& out_path = operands[1];
  if (same_file(path, out_path)) {
    std::fprintf(stderr, "persprint: %s is the personality file itself; not replacing it\n",
                 visible_file_name(out_path).c_str());
    return 1;
  }
  if (const std::string why = refusal_to_replace(out_path); !why.empty() && !force) {
    std::fprintf(stderr, "persprint: %s %s; not replacing it (--force replaces it)\n",
                 visible_file_name(out_path).c_str(), why.c_str());
    return 1;
  }
  const std::string text = export_text(format, record, path, today);
  if (const int error = write_output(out_path, text); error != 0) {
    std::fprintf(stderr, "persprint: cannot write the report to %s: %s\n",
                 visible_file_name(out_path).c_str(), std::strerror(error));
    return 1;
  }
  return 0;
}
