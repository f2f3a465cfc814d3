// The persprint program as a user runs it: arguments, files that cannot be read or written,
// short files, and output files that are replaced only by a whole report.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/personality.h"
#include "tests/support/temp_dir.h"

namespace {

struct Outcome {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs persprint with `args`; its output is collected in files of `dir`. With `as_nobody`
// (when the tests run as root) the program runs without root's right to write any file.
// A `file_size_limit` (bytes) makes a write past it end the program with SIGXFSZ, as a
// kill in the middle of writing would.
Outcome persprint(const TempDir& dir, const std::vector<std::string>& args, bool as_nobody = false,
                  rlim_t file_size_limit = RLIM_INFINITY) {
  const std::string out_path = dir.file(".stdout");
  const std::string err_path = dir.file(".stderr");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    if (as_nobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    const rlimit limit{file_size_limit, file_size_limit};
    if (file_size_limit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(RVX_PERSPRINT));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(RVX_PERSPRINT, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  return r;
}

// Whether the unprivileged user of `persprint(..., as_nobody)` may run the program at all: a
// checkout in a directory only root may enter (root's home) is out of its reach.
bool nobody_may_run_persprint() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    ::_exit(::access(RVX_PERSPRINT, X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The report without its date, which is today's.
std::string undated(const std::string& report) {
  return std::regex_replace(report, std::regex("^\nDate: [0-9]+-[0-9]+-[0-9]+"), "\nDate: -");
}

const std::string SAMPLE = std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per";

TEST(PersprintProgram, WritesTheReportToStandardOutput) {
  TempDir dir;
  const Outcome r = persprint(dir, {SAMPLE});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\n\nPersonality: " + SAMPLE + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("Radio type: System (16 Key)"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\n\n   * * * * End of Data * * * *\n"));
}

TEST(PersprintProgram, ReplacesAnOutputFileWithTheWholeReport) {
  TempDir dir;
  const std::string out = dir.file("report.txt");
  // An earlier, longer report of another file.
  ASSERT_EQ(persprint(dir, {std::string(RVX_EXAMPLES_DIR) + "/system-800.per", out}).status, 0);
  ::chmod(out.c_str(), 0640);
  const Outcome to_file = persprint(dir, {SAMPLE, out});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  const Outcome to_stdout = persprint(dir, {SAMPLE});
  EXPECT_EQ(undated(slurp(out)), undated(to_stdout.out));
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced report keeps its permissions";
}

// Killed in the middle of writing the report (here by the file size limit's SIGXFSZ, which
// arrives inside the write), the program leaves the old report and no temporary file.
TEST(PersprintProgram, KilledWhileWritingLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string out = dir.file("report.txt");
  write_bytes(out, {'o', 'l', 'd'});
  const Outcome killed = persprint(dir, {"--force", SAMPLE, out}, false, 1024);  // "old" is no report
  EXPECT_EQ(killed.status, -1) << "the report is larger than the limit, so the write is cut";
  EXPECT_EQ(read_bytes(out), (std::vector<unsigned char>{'o', 'l', 'd'}));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("report.txt", 0) == 0) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"report.txt"});
}

TEST(PersprintProgram, ArgumentErrorsSayWhatWasWrongWithStatusTwo) {
  TempDir dir;
  const std::string third = dir.file("third.per");
  write_bytes(third, {1, 2, 3});
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--bogus"}, {SAMPLE, dir.file("out.txt"), third}};
  for (const auto& args : cases) {
    const Outcome r = persprint(dir, args);
    EXPECT_EQ(r.status, 2) << args.size() << " arguments";
    EXPECT_EQ(r.out, "");
    // One line that says what was wrong, then where the usage is.
    const std::size_t first_end = r.err.find('\n');
    EXPECT_EQ(r.err.rfind("persprint: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.substr(first_end + 1), "Try 'persprint --help'.\n") << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
  EXPECT_EQ(read_bytes(third), (std::vector<unsigned char>{1, 2, 3}));
}

TEST(PersprintProgram, HelpAndVersion) {
  TempDir dir;
  const Outcome help = persprint(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: persprint FILE [OUT]"), std::string::npos);
  const Outcome version = persprint(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("persprint ") + RVX_VERSION + "\n");
  // After "--" a name that looks like an option is a file name.
  const Outcome dashed = persprint(dir, {"--", "--help"});
  EXPECT_EQ(dashed.status, 1);
  EXPECT_NE(dashed.err.find("cannot read personality file --help"), std::string::npos);
}

TEST(PersprintProgram, MissingPersonalityFailsAndCreatesNoOutput) {
  TempDir dir;
  const std::string missing = dir.file("missing.per");
  const std::string out = dir.file("report.txt");
  const Outcome r = persprint(dir, {missing, out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot read personality file " + missing), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  const Outcome directory = persprint(dir, {dir.path().string()});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.out, "");

  // A FIFO is refused without waiting for a writer.
  const std::string fifo = dir.file("fifo.per");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome piped = persprint(dir, {fifo});
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("cannot read personality file " + fifo + ": not a regular file"),
            std::string::npos) << piped.err;
}

TEST(PersprintProgram, PrintsAReadOnlyPersonality) {
  TempDir dir;
  const std::string file = dir.file("locked.per");
  write_bytes(file, read_bytes(SAMPLE));
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  const bool root = ::geteuid() == 0;
  if (root && !nobody_may_run_persprint()) GTEST_SKIP() << "nobody may not run " << RVX_PERSPRINT;
  if (root) ::chmod(dir.path().c_str(), 0755);  // let the unprivileged run reach the file
  const std::string out = dir.file("out");
  const Outcome r = persprint(dir, {file}, root);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Radio type: System (16 Key)"), std::string::npos);
  EXPECT_EQ(read_bytes(file), read_bytes(SAMPLE));
}

TEST(PersprintProgram, UnwritableOutputFailsAndKeepsTheOldFile) {
  TempDir dir;
  // In a directory that does not exist.
  const Outcome nodir = persprint(dir, {SAMPLE, dir.file("no/such/dir/report.txt")});
  EXPECT_EQ(nodir.status, 1);
  EXPECT_EQ(nodir.out, "");
  EXPECT_NE(nodir.err.find("cannot write the report to"), std::string::npos) << nodir.err;

  // A directory given as the output.
  const Outcome isdir = persprint(dir, {SAMPLE, dir.path().string()});
  EXPECT_EQ(isdir.status, 1);

  // A device that is always full: the failure is reported, not taken for success.
  if (std::filesystem::exists("/dev/full")) {
    const Outcome full = persprint(dir, {SAMPLE, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("No space"), std::string::npos) << full.err;
  }

  // An existing report in a directory the program may not write to stays as it was.
  const std::string locked = dir.file("locked");
  std::filesystem::create_directory(locked);
  const std::string old = locked + "/report.txt";
  write_bytes(old, {'o', 'l', 'd'});
  ::chmod(old.c_str(), 0666);
  ::chmod(locked.c_str(), 0555);
  const bool root = ::geteuid() == 0;
  if (root && !nobody_may_run_persprint()) GTEST_SKIP() << "nobody may not run " << RVX_PERSPRINT;
  if (root) ::chmod(dir.path().c_str(), 0755);
  const Outcome denied = persprint(dir, {"--force", SAMPLE, old}, root);
  EXPECT_EQ(denied.status, 1);
  EXPECT_EQ(read_bytes(old), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

TEST(PersprintProgram, StandardOutputThatCannotBeWrittenIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int full = ::open("/dev/full", O_WRONLY);
    const int null = ::open("/dev/null", O_WRONLY);
    if (full < 0 || null < 0 || ::dup2(full, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
    ::execl(RVX_PERSPRINT, RVX_PERSPRINT, SAMPLE.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(PersprintProgram, RefusesToReplaceThePersonalityWithItsReport) {
  TempDir dir;
  const std::string file = dir.file("radio.per");
  write_bytes(file, read_bytes(SAMPLE));
  const Outcome r = persprint(dir, {file, dir.path().string() + "/./radio.per"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is the personality file itself"), std::string::npos) << r.err;
  EXPECT_EQ(read_bytes(file), read_bytes(SAMPLE));
}

// "persprint *.per" with two personality files must not turn the second into a report: an
// existing OUT is replaced only when it is output of persprint, or with --force.
TEST(PersprintProgram, ReplacesOnlyItsOwnOutputWithoutForce) {
  TempDir dir;
  const std::vector<unsigned char> personality = read_bytes(std::string(RVX_EXAMPLES_DIR) + "/scan-vhf.per");
  const std::vector<unsigned char> notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
  struct Case {
    const char* name;
    std::vector<unsigned char> contents;  // empty: made by an earlier persprint run
    const char* format;
    bool replaced;
    const char* says;
  } cases[] = {
      {"second.per", personality, "text", false, "looks like a personality file"},
      {"notes.txt", notes, "text", false, "is not a report of persprint"},
      {"empty.txt", {}, "", true, ""},
      {"report.txt", {}, "text", true, ""},
      {"record.json", {}, "json", true, ""},
      {"channels.csv", {}, "csv", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file(c.name);
    if (!c.contents.empty()) write_bytes(out, c.contents);
    else if (c.format[0] == '\0') write_bytes(out, {});
    else ASSERT_EQ(persprint(dir, {"--format", c.format, std::string(RVX_EXAMPLES_DIR) + "/system-800.per", out}).status, 0);
    const std::vector<unsigned char> before = read_bytes(out);

    const Outcome r = persprint(dir, {SAMPLE, out});
    EXPECT_EQ(r.status, c.replaced ? 0 : 1) << r.err;
    EXPECT_EQ(read_bytes(out) == before, !c.replaced);
    if (!c.replaced) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
      const Outcome forced = persprint(dir, {"--force", SAMPLE, out});
      EXPECT_EQ(forced.status, 0) << forced.err;
      EXPECT_NE(slurp(out).find("Personality: " + SAMPLE), std::string::npos);
    }
  }
}

// Root replacing another user's report leaves it that user's, with its group and mode.
TEST(PersprintProgram, RootReplacingAUsersReportKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempDir dir;
  const std::string out = dir.file("report.txt");
  ASSERT_EQ(persprint(dir, {std::string(RVX_EXAMPLES_DIR) + "/system-800.per", out}).status, 0);
  ASSERT_EQ(::chown(out.c_str(), 4242, 4343), 0);
  ::chmod(out.c_str(), 0640);
  ASSERT_EQ(persprint(dir, {SAMPLE, out}).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_NE(slurp(out).find("Personality: " + SAMPLE), std::string::npos);
}

TEST(PersprintProgram, ShortFileIsReportedAsZeroFilledWithAWarning) {
  TempDir dir;
  const std::string file = dir.file("short.per");
  std::vector<unsigned char> bytes = read_bytes(SAMPLE);
  bytes.resize(7700);  // channels and the first DTMF fields only
  write_bytes(file, bytes);
  const Outcome short_run = persprint(dir, {file});
  EXPECT_EQ(short_run.status, 0);
  EXPECT_NE(short_run.err.find("warning: " + file + " holds 7700 bytes, not 10246"),
            std::string::npos)
      << short_run.err;

  bytes.resize(PERSONALITY_SIZE, 0);
  write_bytes(file, bytes);
  const Outcome padded = persprint(dir, {file});
  EXPECT_EQ(padded.err, "");
  EXPECT_EQ(undated(short_run.out), undated(padded.out));

  write_bytes(file, {});
  const Outcome empty = persprint(dir, {file});
  EXPECT_EQ(empty.status, 0);
  EXPECT_NE(empty.err.find("holds 0 bytes"), std::string::npos);
  EXPECT_TRUE(empty.out.ends_with("* * * * End of Data * * * *\n"));
}

TEST(PersprintProgram, FormatOptionChoosesJsonOrCsvAndRefusesOthers) {
  TempDir dir;
  const Outcome json = persprint(dir, {"--format", "json", SAMPLE});
  EXPECT_EQ(json.status, 0);
  EXPECT_TRUE(json.out.starts_with("{\n  \"personality\": \"" + SAMPLE + "\"")) << json.out;
  const std::string out = dir.file("fleet.csv");
  const Outcome csv = persprint(dir, {"--format=csv", SAMPLE, out});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out, "");
  EXPECT_TRUE(slurp(out).starts_with("Location,Name,Frequency,Duplex,Offset,Tone,"));
  const Outcome text = persprint(dir, {"--format", "text", SAMPLE});
  EXPECT_EQ(undated(text.out), undated(persprint(dir, {SAMPLE}).out));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--format", "xml", SAMPLE}, {SAMPLE, "--format"}}) {
    const Outcome bad = persprint(dir, args);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--format takes text, json or csv"), std::string::npos) << bad.err;
  }
  const Outcome dash = persprint(dir, {"-f", "csv", SAMPLE, "-"});  // - is standard output
  EXPECT_EQ(dash.status, 0);
  EXPECT_TRUE(dash.out.starts_with("Location,Name,")) << dash.out;
}

TEST(PersprintProgram, DashAsOutputIsStandardOutput) {
  TempDir dir;
  const Outcome dash = persprint(dir, {SAMPLE, "-"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.err, "");
  EXPECT_EQ(undated(dash.out), undated(persprint(dir, {SAMPLE}).out));
  EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
}

PersonalityRecord sample_record() {
  PersonalityRecord r{};
  const auto bytes = read_bytes(SAMPLE);
  std::memcpy(&r, bytes.data(), PERSONALITY_SIZE);
  return r;
}

void save_bytes(const std::string& path, const PersonalityRecord& r, std::size_t extra = 0) {
  std::vector<unsigned char> bytes(PERSONALITY_SIZE + extra, 0);
  std::memcpy(bytes.data(), &r, PERSONALITY_SIZE);
  write_bytes(path, bytes);
}

// A file that does not look like a personality is still reported, unchanged, with a warning
// that names what looks wrong.
TEST(PersprintProgram, WarnsAboutFilesThatDoNotLookLikeAPersonality) {
  TempDir dir;
  const std::string file = dir.file("odd.per");
  struct Case {
    const char* name;
    std::function<void(PersonalityRecord&)> spoil;
    std::size_t extra;
    const char* warning;
  } cases[] = {
      {"type", [](PersonalityRecord& r) { r.radio_type = 3; }, 0, "radio type 3 is not 0, 1 or 2"},
      {"band", [](PersonalityRecord& r) { r.band = 11; }, 0, "band code 11 is above 10"},
      {"long", [](PersonalityRecord&) {}, 54, "holds 10300 bytes, not 10246"},
      {"controls", [](PersonalityRecord& r) {
         std::memcpy(r.radio_text[0], "\x01\x02\x03\x04", 5);
         std::memcpy(r.serial, "\x1b\x7f", 3);
       }, 0, "6 control characters in 2 text fields (shown as '?')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PersonalityRecord r = sample_record();
    c.spoil(r);
    save_bytes(file, r, c.extra);
    const Outcome run = persprint(dir, {file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "persprint: warning: " + file + " does not look like a personality: " +
                           c.warning + "\n");
    EXPECT_TRUE(run.out.ends_with("* * * * End of Data * * * *\n"));
  }
  const Outcome plain = persprint(dir, {SAMPLE});
  EXPECT_EQ(plain.err, "");
}

TEST(PersprintProgram, ControlCharactersNeverReachTheOutput) {
  TempDir dir;
  const std::string file = dir.file("escape.per");
  PersonalityRecord r = sample_record();
  // An escape sequence that would clear the reader's screen, in a name, a text line and
  // the serial; a C1 control (9Bh, the one-byte CSI) too.
  std::memcpy(r.channels[0].name, "\x1b[2J\x9b", 6);
  std::memcpy(r.radio_text[1], "ok\x1b]0;x\x07", 9);
  std::memcpy(r.serial, "S\rN", 4);
  save_bytes(file, r);
  // The file's own name too: it is printed in the header and in the messages.
  const std::string named = dir.file("unit\x1b[2J\n12.per");
  std::filesystem::copy_file(file, named);
  const Outcome by_name = persprint(dir, {named});
  EXPECT_NE(by_name.out.find("\n\nPersonality: " + dir.file("unit?[2J?12.per") + "\n"),
            std::string::npos);
  const Outcome missing = persprint(dir, {dir.file("gone\x1b]0;x\x07.per")});
  EXPECT_NE(missing.err.find("gone?]0;x?.per"), std::string::npos) << missing.err;
  for (const char ch : by_name.out + missing.err) {
    const auto c = static_cast<unsigned char>(ch);
    EXPECT_TRUE(c == '\n' || !(c < 0x20 || c == 0x7F)) << "control byte " << int(c);
  }
  const Outcome run = persprint(dir, {file});
  EXPECT_EQ(run.status, 0);
  for (const char ch : run.out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') continue;
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c <= 0x9F)) << "control byte " << int(c);
  }
  EXPECT_NE(run.out.find("?[2J?"), std::string::npos);
  EXPECT_NE(run.out.find("\n   ok?]0;x?"), std::string::npos);
  EXPECT_NE(run.out.find("Serial          : S?N"), std::string::npos);
}

}  // namespace
