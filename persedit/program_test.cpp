// persedit as a user runs it, with persprint and progradio beside it: the JSON round trip
// through a pipe, a CSV written by hand in CHIRP's columns, the rules for writing files, and
// check against progradio's own refusals.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/band_letters.h"
#include "common/personality.h"
#include "exchange/json.h"
#include "image/check.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"
#include "tools/personality_fixture/personality_fixture.h"

namespace {

// The programs under test: the ones built, or the copies an unprivileged twin runs.
const std::string persedit_path = test_data_path("RVX_PERSEDIT", RVX_PERSEDIT);
const std::string persprint_path = test_data_path("RVX_PERSPRINT", RVX_PERSPRINT);
const std::string progradio_path = test_data_path("RVX_PROGRADIO", RVX_PROGRADIO);
const char* const PERSEDIT = persedit_path.c_str();
const char* const PERSPRINT = persprint_path.c_str();
const char* const PROGRADIO = progradio_path.c_str();

// What one finished program left behind. A status of -1 means it did not exit by itself, for
// instance because a signal ended it.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  const std::vector<unsigned char> b = read_bytes(path);
  return {b.begin(), b.end()};
}

// Runs `program` with `args` and the environment of the test plus a state directory of its
// own; standard input from `input` (a path) when given.
Outcome run(const TempDir& dir, const char* program, const std::vector<std::string>& args,
            const std::string& input = "/dev/null") {
  // The leading dots keep these files out of entries(). Each run in the same directory truncates
  // them, so their text is copied into the Outcome before run returns.
  const std::string out_path = dir.file(".stdout"), err_path = dir.file(".stderr");
  // The child may leave only through execv or _exit: returning would carry on the tests in a
  // second process.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The default /dev/null gives end of file at once, so a program that reads standard input does
    // not wait for the terminal of whoever runs the tests.
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed redirection ends with 126 and a failed execv with 127, so neither can be taken for
    // the 1 and 2 that the tests expect from persedit itself.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    ::setenv("XDG_STATE_HOME", dir.file(".state").c_str(), 1);
    // The pointers refer to the strings in args, which outlive the call. execv wants non-const
    // pointers but does not change the text, and the list has to end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  // The wait has no time limit: a program that blocks, say on opening a FIFO, holds the test here.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The output files are read only after the child has ended, when they are complete.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out_path), slurp(err_path)};
}

Outcome persedit(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "/dev/null") {
  return run(dir, PERSEDIT, args, input);
}

// Writes the record directly, not through persedit, so that a test can also hand the programs a
// record that persedit would refuse to write.
void save(const std::string& path, const PersonalityRecord& r) {
  const auto b = fixture::record_bytes(r);
  write_bytes(path, {b.begin(), b.end()});
}

// lstat looks at the name itself, so a symbolic link counts as existing even when its target does
// not.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Names in `dir` other than the test's own output files.
std::vector<std::string> entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string n = e.path().filename().string();
    // A scratch file of write_personality is named after its target, a.per plus a dot and six
    // characters, so one left behind is not hidden by this and shows up in the list.
    if (!n.starts_with(".")) names.push_back(n);
  }
  // A directory is listed in no particular order; sorting lets the tests compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

const char* const SAMPLES[] = {"scan-vhf.per", "standard-vhf.per", "system-800.per", "system-uhf.per"};

TEST(PerseditProgram, JsonThroughAPipeWithTheBaseGivesBackEveryByte) {
  TempDir dir;
  std::vector<std::string> files;
  for (const char* s : SAMPLES) files.push_back(std::string(RVX_EXAMPLES_DIR) + "/" + s);
  std::mt19937 rng(2512);
  for (int i = 0; i < 12; ++i) {
    files.push_back(dir.file("random" + std::to_string(i) + ".per"));
    save(files.back(), fixture::random_personality(rng));
  }
  for (const std::string& f : files) {
    const std::string out = dir.file("out.per");
    const std::string pipeline = std::string("'") + PERSPRINT + "' --format json '" + f + "' | '" +
                                 PERSEDIT + "' import - '" + out + "' --base '" + f + "'";
    const Outcome o = run(dir, "/bin/sh", {"-c", pipeline});
    ASSERT_EQ(o.status, 0) << f << ": " << o.err;
    EXPECT_EQ(read_bytes(out), read_bytes(f)) << f;
    std::filesystem::remove(out);
  }
}

// A JSON member by path, for reading persprint's export.
const JsonValue& at(const JsonValue& v, std::initializer_list<const char*> path) {
  // Follows the keys down from v and throws at the first one missing, which gtest reports as a
  // failure of the test. The result refers into v and lives no longer than it.
  const JsonValue* node = &v;
  for (const char* key : path) {
    node = node->find(key);
    if (node == nullptr) throw std::runtime_error(std::string("no member ") + key);
  }
  return *node;
}

TEST(PerseditProgram, ACsvWrittenByHandInChirpsColumnsProgramsAsWritten) {
  TempDir dir;
  const std::string base = dir.file("base.per"), csv = dir.file("fleet.csv"), out = dir.file("fleet.per");
  ASSERT_EQ(persedit(dir, {"new", "--type", "system", "--band", "H", "--modes", "2", "--channels", "8", base}).status, 0);
  // CHIRP's older header, its column order, its way of writing unused tones and codes.
  write_bytes(csv, [] {
    const std::string text =
        "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,"
        "TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\n"
        "0,Dispatch,155.475000,+,5.000000,Tone,100.0,88.5,023,NN,FM,5.00,,,,,,\n"
        "1,YARD,151.625000,,0.000000,TSQL,88.5,131.8,023,NN,NFM,5.00,,,,,,\n"
        "2,FIRE 2,154.430000,-,4.000000,DTCS,88.5,88.5,243,RN,FM,5.00,,,,,,\n"
        "3,SPLIT,150.806250,split,159.000000,,88.5,88.5,023,NN,FM,6.25,,,,,,\n"
        "4,LISTEN,162.550000,off,0.000000,,88.5,88.5,023,NN,FM,5.00,,,,,,\n";
    return std::vector<unsigned char>(text.begin(), text.end());
  }());
  const Outcome o = persedit(dir, {"import", csv, out, "--base", base, "--mode", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "persedit: 3 new tone channels without a Cct in the Comment got tone level Cct 110, the "
                   "default (the base has no tone channel)\n");
  const Outcome printed = run(dir, PERSPRINT, {"--format", "json", out});
  ASSERT_EQ(printed.status, 0);
  const JsonParse doc = parse_json(printed.out);
  ASSERT_TRUE(doc.ok) << doc.error;
  // Mode 1 is empty; the export lists the channels of mode 2 all the same, as the radio gets
  // them.
  const JsonValue& listed = at(doc.value, {"channels"});
  ASSERT_EQ(listed.items.size(), 5u);
  for (int c = 1; c <= 5; ++c) {
    EXPECT_EQ(at(listed.items[static_cast<std::size_t>(c - 1)], {"mode"}).text, "2");
    EXPECT_EQ(at(listed.items[static_cast<std::size_t>(c - 1)], {"channel"}).text, std::to_string(c));
  }
  PersonalityRecord r{};
  ASSERT_TRUE(load_personality(out, r, OpenFor::read_only).complete());
  struct Want {
    const char* name;
    double rx, tx;
    ToneType tx_type;
    unsigned tx_value;
    ToneType rx_type;
    unsigned rx_value;
  } want[] = {
      {"DISPATCH", 155.475, 160.475, ToneType::frequency, 1000, ToneType::none, 0},
      {"YARD", 151.625, 151.625, ToneType::frequency, 1318, ToneType::frequency, 1318},
      {"FIRE 2", 154.43, 150.43, ToneType::inverted, 243, ToneType::digital, 243},
      {"SPLIT", 150.80625, 159.0, ToneType::none, 0, ToneType::none, 0},
      {"LISTEN", 162.55, 0.0, ToneType::none, 0, ToneType::none, 0},
  };
  for (int c = 1; c <= 8; ++c) {
    const ChannelSlot& s = mode_slot(r, 2, c);
    if (c > 5) {
      EXPECT_EQ(s.rx_code, 0) << c;
      continue;
    }
    const Want& w = want[c - 1];
    EXPECT_EQ(field_text(s.name), w.name) << c;
    EXPECT_NEAR(frequency_mhz(s.rx_code, r.band, s.slot_flags & SLOT_RX_6K25), w.rx, 1e-9) << c;
    EXPECT_NEAR(frequency_mhz(s.tx_code, r.band, s.slot_flags & SLOT_TX_6K25), w.tx, 1e-9) << c;
    EXPECT_EQ(tx_tone_type(s), w.tx_type) << c;
    EXPECT_EQ(s.tx_tone & TONE_VALUE_MASK, w.tx_value) << c;
    EXPECT_EQ(rx_tone_type(s), w.rx_type) << c;
    EXPECT_EQ(s.rx_tone & TONE_VALUE_MASK, w.rx_value) << c;
  }
  // And as persprint reports it, once mode 1 has a channel.
  ASSERT_EQ(persedit(dir, {"set", out, "channel[1.1].rx.mhz=151.0", "channel[1.1].tx.mhz=151.0"}).status, 0);
  const Outcome report = run(dir, PERSPRINT, {out});
  // A new tone channel without a Cct gets the default level (the base has no tone channel).
  EXPECT_NE(report.out.find("\n 1 160.47500   100.0  110  N   N   N   N   N   N   N   N   N   N  DISPATCH"
                            "\n   155.47500    None"),
            std::string::npos)
      << report.out;
  EXPECT_NE(report.out.find("\n 3 150.43000    I243"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("\n 5   0.00000    None"), std::string::npos) << report.out;
}

// A frequency outside the band goes in only when the technician says so, and check names
// it on a warning line without changing its status.
TEST(PerseditProgram, AFrequencyOutsideTheBandNeedsTheOptionAndCheckWarnsOfIt) {
  TempDir dir;
  const std::string file = dir.file("h.per");
  ASSERT_EQ(persedit(dir, {"new", "--type", "system", "--band", "H", file}).status, 0);
  const auto before = read_bytes(file);
  const std::string split[] = {"channel[1.1].rx.mhz=155.475", "channel[1.1].tx.mhz=185.475"};
  Outcome o = persedit(dir, {"set", file, split[0], split[1]});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("tx: 185.47500 MHz is outside band H (150 to 174 MHz); --allow-out-of-band"), std::string::npos)
      << o.err;
  EXPECT_EQ(read_bytes(file), before);
  o = persedit(dir, {"set", file, "--allow-out-of-band", split[0], split[1]});
  ASSERT_EQ(o.status, 0) << o.err;
  o = persedit(dir, {"check", file});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "warning: Channel 1 of mode 1: transmit 185.47500 MHz is outside band H (150 to 174 MHz)\n");
  // Its own JSON comes back onto it without the option: the frequency was there already.
  const std::string json = dir.file("h.json");
  ASSERT_EQ(run(dir, PERSPRINT, {"--format", "json", file, json}).status, 0);
  o = persedit(dir, {"import", json, dir.file("back.per"), "--base", file});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_bytes(dir.file("back.per")), read_bytes(file));
}

// Neither a file's name nor its contents reach the terminal with a control character in a
// message: they are shown as '?', as persprint shows them.
TEST(PerseditProgram, MessagesShowNoControlByteOfANameOrOfTheInput) {
  TempDir dir;
  const std::string in = dir.file("a\x1b[2J.json"), out = dir.file("b\x1b[5m.per");
  const std::string text = "{\"serial\": \"A\",\n \"bad\\u009bkey\": 1, \"\\u001b[2J\": 2}";
  write_bytes(in, std::vector<unsigned char>(text.begin(), text.end()));
  const Outcome o = persedit(dir, {"import", in, out});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("b?[5m.per not written: "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("line 2, column 18: bad?key: unknown key"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("line 2, column 34: ?[2J: unknown key"), std::string::npos) << o.err;
  for (const char c : o.err) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << o.err;
  EXPECT_EQ(o.err.find("\xc2\x9b"), std::string::npos) << o.err;
}

TEST(PerseditProgram, NothingIsWrittenOverAFileOrIntoAnythingButAFile) {
  TempDir dir;
  const std::string out = dir.file("a.per");
  const std::vector<std::string> make = {"new", "--type", "scan", "--band", "G", out};
  ASSERT_EQ(persedit(dir, make).status, 0);
  const auto first = read_bytes(out);
  ASSERT_EQ(first.size(), PERSONALITY_SIZE);

  // Taken: refused, kept as it was.
  std::vector<std::string> again = {"new", "--type", "system", "--band", "H", out};
  Outcome o = persedit(dir, again);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("the file exists (--force replaces it)"), std::string::npos) << o.err;
  EXPECT_EQ(read_bytes(out), first);

  // --force replaces it, keeping its mode.
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  again.push_back("--force");
  ASSERT_EQ(persedit(dir, again).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(read_bytes(out), first);

  // Another owner's file keeps its owner and group (only root can give a file away).
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
    ASSERT_EQ(persedit(dir, {"set", out, "serial=OWNED"}).status, 0);
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  // A symbolic link stays a link: the file it names is replaced.
  const std::string link = dir.file("link.per");
  ASSERT_EQ(::symlink(out.c_str(), link.c_str()), 0);
  ASSERT_EQ(persedit(dir, {"set", link, "serial=LINKED"}).status, 0);
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  PersonalityRecord linked{};
  ASSERT_TRUE(load_personality(out, linked, OpenFor::read_only).complete());
  EXPECT_EQ(field_text(linked.serial), "LINKED");
  std::filesystem::remove(link);

  // A FIFO, a directory or a device is refused at once, as OUT, IN or the file of set.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_directory(dir.file("sub"));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"new", "--type", "scan", "--band", "G", fifo},
           {"new", "--type", "scan", "--band", "G", "--force", fifo},
           {"new", "--type", "scan", "--band", "G", "--force", dir.file("sub")},
           {"new", "--type", "scan", "--band", "G", "--force", "/dev/null"},
           {"import", fifo, dir.file("b.per")},
           {"import", "x.json", fifo},
           {"set", fifo, "serial=1"},
           {"set", "/dev/null", "serial=1"},
           {"check", fifo}}) {
    o = persedit(dir, args);
    EXPECT_EQ(o.status, 1) << args[0] << " " << args.back() << ": " << o.err;
  }
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.per", "fifo", "sub"}));

  // A record that would not program is not written, with its reasons.
  const std::string bad = dir.file("bad.json");
  PersonalityRecord r = fixture::make_personality(RADIO_STANDARD, 0, 1, 63);
  for (int c = 0; c < 63; ++c) r.channels[c] = fixture::make_slot({.tx_mhz = 150.0, .rx_mhz = 150.0}, 0);
  save(dir.file("big.per"), r);
  const Outcome exported = run(dir, PERSPRINT, {"--format", "json", dir.file("big.per"), bad});
  ASSERT_EQ(exported.status, 0) << exported.err;
  std::filesystem::remove(dir.file("big.per"));
  o = persedit(dir, {"import", bad, dir.file("big.per")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("would not program:\n  63 channels: the radio holds at most 62"), std::string::npos) << o.err;
  EXPECT_FALSE(exists(dir.file("big.per")));

  // A refused set leaves the file as it was, and no scratch file beside it.
  o = persedit(dir, {"set", out, "serial=OK", "channel[1.1].rx.mhz=151.0001"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("rx.mhz: 151.0001 is not on the 5 or 6.25 kHz step of band H"), std::string::npos) << o.err;
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.per", "bad.json", "fifo", "sub"}));
}

TEST(PerseditProgram, UsageErrorsEndWithStatus2) {
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"frobnicate"},
           {"new", "--band", "G", dir.file("x.per")},
           {"new", "--type", "scan", "--band", "Q", dir.file("x.per")},
           {"new", "--type", "scan", "--band", "G", "--modes", "9", dir.file("x.per")},
           {"new", "--type", "scan", "--band", "G", "--modes", "4", "--channels", "13", dir.file("x.per")},
           {"new", "--type", "scan", "--band", "G", "--radio", "03", dir.file("x.per")},
           {"import", dir.file("x.csv")},
           {"check"},
           {"set", dir.file("x.per")},
           {"--bogus"},
           {"new", "--type", "scan", "-b", "G", dir.file("x.per")}}) {  // --band has no -b
    const Outcome o = persedit(dir, args);
    EXPECT_EQ(o.status, 2) << (args.empty() ? "(none)" : args[0]) << ": " << o.err;
    // One line that says what was wrong, then where the usage is.
    const std::size_t first_end = o.err.find('\n');
    EXPECT_EQ(o.err.rfind("persedit: ", 0), 0u) << o.err;
    EXPECT_EQ(o.err.substr(first_end + 1), "Try 'persedit --help'.\n") << o.err;
  }
  write_bytes(dir.file("x.csv"), {'F', 'r', 'e', 'q', 'u', 'e', 'n', 'c', 'y', '\n'});
  const Outcome o = persedit(dir, {"import", dir.file("x.csv"), dir.file("y.per")});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("import of CSV needs --base"), std::string::npos) << o.err;
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"x.csv"}));
  EXPECT_EQ(persedit(dir, {"--version"}).out, std::string("persedit ") + RVX_VERSION + "\n");
  // The help of new names every band letter with its range, from the band table.
  const Outcome help = persedit(dir, {"new", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find(band_letters(BandLettersForm::text)), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Z 800 806 - 870"), std::string::npos) << help.out;
}

// Starts persedit with `args`, its output into `log` (stdout and stderr), without waiting.
pid_t start_persedit(const TempDir& dir, const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
    ::setenv("XDG_STATE_HOME", dir.file(".state").c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(PERSEDIT)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PERSEDIT, argv.data());
    ::_exit(127);
  }
  return pid;
}

int wait_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two edits of one file at once: the second waits for the first and changes what the first
// wrote, so both edits are in the file and nothing is left beside it.
TEST(PerseditProgram, TwoSetsAtOnceBothLand) {
  TempDir dir;
  const std::string file = dir.file("p.per");
  ASSERT_EQ(persedit(dir, {"new", "--type", "system", "--band", "H", file}).status, 0);
  for (int i = 0; i < 50; ++i) {
    const std::string a = "A" + std::to_string(i), b = "B" + std::to_string(i);
    const pid_t first = start_persedit(dir, {"set", file, "radio_text[0]=" + a}, dir.file(".a"));
    const pid_t second = start_persedit(dir, {"set", file, "radio_text[1]=" + b}, dir.file(".b"));
    ASSERT_EQ(wait_status(first), 0) << slurp(dir.file(".a"));
    ASSERT_EQ(wait_status(second), 0) << slurp(dir.file(".b"));
    PersonalityRecord r{};
    ASSERT_TRUE(load_personality(file, r, OpenFor::read_only).complete());
    ASSERT_EQ(field_text(r.radio_text[0]), a) << "run " << i << ": an edit was lost";
    ASSERT_EQ(field_text(r.radio_text[1]), b) << "run " << i << ": an edit was lost";
  }
  EXPECT_EQ(entries(dir), std::vector<std::string>{"p.per"});
}

// A file its owner made read-only is not replaced, as the programmer does not stamp it.
// (Root may write any file, so the test runs as another user.)
TEST(PerseditProgram, AReadOnlyFileIsRefusedAndKept) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write read-only files";
  TempDir dir;
  const std::string file = dir.file("p.per"), json = dir.file("p.json");
  ASSERT_EQ(persedit(dir, {"new", "--type", "scan", "--band", "G", file}).status, 0);
  ASSERT_EQ(run(dir, PERSPRINT, {"--format", "json", file, json}).status, 0);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  const auto before = read_bytes(file);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"set", file, "serial=NEW"},
           {"import", json, file, "--force"},
           {"new", "--type", "system", "--band", "H", "--force", file}}) {
    const Outcome o = persedit(dir, args);
    EXPECT_EQ(o.status, 1) << args[0];
    EXPECT_EQ(o.err, "persedit: " + file + ": the file is read-only\n") << args[0];
    EXPECT_EQ(read_bytes(file), before) << args[0];
  }
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"p.json", "p.per"}));
}

// What editors leave: JSON saved with a byte-order mark is read, and a file with other hard
// links is replaced by a new one with a note that the other names keep the old contents.
TEST(PerseditProgram, AByteOrderMarkIsSkippedAndHardLinksAreNamed) {
  TempDir dir;
  const std::string file = dir.file("p.per"), json = dir.file("p.json"), out = dir.file("q.per");
  ASSERT_EQ(persedit(dir, {"new", "--type", "scan", "--band", "G", file}).status, 0);
  const Outcome exported = run(dir, PERSPRINT, {"--format", "json", file});
  ASSERT_EQ(exported.status, 0);
  const std::string marked = "\xEF\xBB\xBF" + exported.out;
  write_bytes(json, {marked.begin(), marked.end()});
  Outcome o = persedit(dir, {"import", json, out});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_bytes(out), read_bytes(file));
  o = persedit(dir, {"import", "-", dir.file("r.per")}, json);
  EXPECT_EQ(o.status, 0) << o.err;

  ASSERT_EQ(::link(file.c_str(), dir.file("other.per").c_str()), 0);
  o = persedit(dir, {"set", file, "serial=NEW"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "persedit: note: " + file + " is a new file now; its 1 other hard link still shows the old contents\n");
  EXPECT_EQ(read_bytes(dir.file("other.per")), read_bytes(out));
}

// Splits output into lines for comparing with a list of reasons. A final newline adds no empty
// entry, and empty output gives an empty list, which matches a record without reasons.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// check says what progradio says before it opens the port: the same records refused, for
// the same reasons; a record check passes is taken by progradio to the port.
TEST(PerseditProgram, CheckAgreesWithProgradiosRefusals) {
  using fixture::Channel;
  auto system = [] {
    PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 2, 2, 3);
    fixture::set_mode_channels(r, 1, {Channel{.tx_mhz = 410.0, .rx_mhz = 410.0, .tx_tone = fixture::tone_hz(67.0)}});
    return r;
  };
  auto standard = [](int channels) {
    PersonalityRecord r = fixture::make_personality(RADIO_STANDARD, 0, 1, channels);
    for (int c = 0; c < channels; ++c) r.channels[c] = fixture::make_slot({.tx_mhz = 150.0, .rx_mhz = 150.0}, 0);
    return r;
  };
  struct Case {
    const char* what;
    PersonalityRecord record;
  };
  std::vector<Case> cases = {{"good system", system()}, {"good standard", standard(62)},
                             {"63 standard channels", standard(63)}};
  cases.push_back({"tone of 0 Hz", system()});
  fixture::set_tone(mode_slot(cases.back().record, 1, 1), true, {ToneType::frequency, 0});
  cases.push_back({"unknown code", system()});
  fixture::set_tone(mode_slot(cases.back().record, 1, 1), false, fixture::digital(99));
  cases.push_back({"small letters", system()});
  fixture::set_text(mode_slot(cases.back().record, 1, 1).name, "yard");
  cases.push_back({"nine modes", system()});
  cases.back().record.mode_count = 9;
  cases.push_back({"loud", system()});
  cases.back().record.power_up_volume = 40;
  cases.back().record.min_volume = 33;
  cases.push_back({"Page 47 too low", system()});
  cases.back().record.p47_group1_tones[1] = 10;
  cases.push_back({"long phone number", system()});
  fixture::set_text(cases.back().record.phone_numbers[3], "12345678901234567");
  cases.push_back({"radio type 3", system()});
  cases.back().record.radio_type = 3;

  TempDir dir;
  const std::string file = dir.file("p.per");
  for (const Case& c : cases) {
    save(file, c.record);
    const Outcome checked = persedit(dir, {"check", file});
    const Outcome programmed = run(dir, PROGRADIO, {"--batch", "--port", dir.file("no-such-port"), file});
    const std::vector<std::string> reasons = check_personality(c.record, "");
    EXPECT_EQ(lines(checked.out), reasons) << c.what;
    EXPECT_EQ(checked.status, reasons.empty() ? 0 : 1) << c.what;
    const bool refused = programmed.err.find("Personality not programmed. Radio left unchanged.") != std::string::npos;
    EXPECT_EQ(refused, checked.status == 1) << c.what << ":\n" << programmed.err;
    for (const std::string& r : reasons) {
      EXPECT_NE(programmed.err.find(r), std::string::npos) << c.what << ": progradio does not say " << r << ":\n"
                                                            << programmed.err;
    }
  }
  // A file shorter than a record, and the radio's band, are reasons as well.
  std::filesystem::resize_file(file, 100);
  Outcome o = persedit(dir, {"check", file});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, file + " holds 100 bytes, not a whole personality of 10246\n");
  save(file, system());
  o = persedit(dir, {"check", file, "--band", "H"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Frequency ranges do not match: the radio is band H, the personality band P"),
            std::string::npos) << o.out;
  o = persedit(dir, {"check", file, "--radio", "09"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Radio types do not match: radio code 9 is a Standard radio"), std::string::npos) << o.out;
  EXPECT_EQ(persedit(dir, {"check", file, "--radio", "03", "--band", "p"}).status, 0);
}

}  // namespace

// A radio's image read back into the personality that programs it: what the radio does
// not keep comes from the base or stays empty, and stderr says so once; a damaged image
// or one cut short is refused and nothing is written.
bool load_record(const std::string& path, PersonalityRecord& r) {
  const std::vector<unsigned char> b = read_bytes(path);
  if (b.size() != sizeof r) return false;
  std::memcpy(&r, b.data(), sizeof r);
  return true;
}

TEST(PerseditProgram, AnImageImportsAsThePersonalityThatProgramsIt) {
  TempDir dir;
  const std::string image = std::string(RVX_GOLDEN_DIR) + "/system-uhf.img";
  const std::string base = std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per";
  PersonalityRecord sample{};
  ASSERT_TRUE(load_record(base, sample));

  const Outcome plain = persedit(dir, {"import", "-", dir.file("plain.per")}, image);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.err.find("persedit: not in the radio, left empty: serial, radio text lines 1-8, software revision\n"),
            std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("chosen to build the same bytes: "), std::string::npos) << plain.err;
  PersonalityRecord q{};
  ASSERT_TRUE(load_record(dir.file("plain.per"), q));
  EXPECT_STREQ(q.serial, "");
  EXPECT_STREQ(q.radio_text[0], "");
  EXPECT_EQ(q.star_id, sample.star_id);
  EXPECT_STREQ(mode_slot(q, 1, 1).name, mode_slot(sample, 1, 1).name);

  const Outcome based = persedit(dir, {"import", image, dir.file("based.per"), "--base", base});
  ASSERT_EQ(based.status, 0) << based.err;
  EXPECT_NE(based.err.find("not in the radio, taken from the base: serial"), std::string::npos) << based.err;
  ASSERT_TRUE(load_record(dir.file("based.per"), q));
  EXPECT_STREQ(q.serial, sample.serial);
  EXPECT_STREQ(q.radio_text[0], sample.radio_text[0]);

  std::vector<unsigned char> bytes = read_bytes(image);
  bytes[40] ^= 0x01;  // channel 1's name, under its checksum
  write_bytes(dir.file("damaged.img"), bytes);
  bytes = read_bytes(image);
  bytes.resize(2000);
  write_bytes(dir.file("short.img"), bytes);
  const struct {
    const char* file;
    const char* reason;
  } refused[] = {{"damaged.img", "channel 1 of mode 1 (block 1): wrong checksum"},
                 {"short.img", "an image holds exactly 2048 bytes, this input 2000"}};
  for (const auto& r : refused) {
    const Outcome o = persedit(dir, {"import", dir.file(r.file), dir.file("out.per")});
    EXPECT_EQ(o.status, 1) << r.file;
    EXPECT_NE(o.err.find(r.reason), std::string::npos) << o.err;
    EXPECT_FALSE(exists(dir.file("out.per"))) << r.file;
  }
}
