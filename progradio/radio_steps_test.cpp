// The programming steps on their own: no screen, the questions answered from a table, the
// simulated radio on the in-memory line and the fake clock; each case judged by the outcome
// the steps return.
#include "progradio/radio_steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/personality.h"
#include "link/backend/memory_serial.h"
#include "link/radio_session.h"
#include "sim/radio_core.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

// The moment the steps take as the start of building.
std::tm build_time() {
  // tm_year counts from 1900 and tm_mon from 0, so 11 is the twelfth month. The fields not set
  // here stay zero, which makes every run build with the same moment.
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 10;
  return t;
}

// A test's answers: each question takes the next reply of the script; the subjects asked
// are kept.
class ScriptedAnswers : public StepQuestions {
 public:
  explicit ScriptedAnswers(std::vector<Reply> script) : script_(std::move(script)) {}
  // The subject is recorded before the script is consulted, so a question beyond the script still
  // shows in `asked` and fails that comparison too.
  Reply overwrite(const OverwriteQuestion& question) override {
    asked.emplace_back(question.subject);
    // ADD_FAILURE marks the test failed without leaving the function; an ASSERT would need a void
    // return. The steps still need a reply, and N is the one that leaves the radio unwritten.
    if (next_ >= script_.size()) {
      ADD_FAILURE() << "unexpected question: " << question.text;
      return {Reply::no};
    }
    return script_[next_++];
  }
  std::vector<std::string> asked;

 private:
  std::vector<Reply> script_;
  std::size_t next_ = 0;
};

// Lets a unique_ptr own a C stream. unique_ptr does not call its deleter for a null pointer, so
// fclose never gets one.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Runs one whole session per row of the table, each with a newly written file, a new simulated
// radio and cleared stop flags, then compares every row with the same list of checks. A new way to
// end needs a row, not another test.
TEST(RadioSteps, EachWayARunEndsIsItsOutcome) {
  using Asked = std::vector<std::string>;
  const Asked none, types{"Radio types"}, band{"Frequency ranges"};
  // The second member marks a reply given by an option, not by a key: it turns "(Y)" into
  // "(--yes)" in the text the outcome keeps.
  const Reply y{Reply::yes}, n{Reply::no}, yes_option{Reply::yes, true};
  // The defaults describe a matching radio that is programmed, verified and stamped, so a row
  // names only what differs. Designated initializers must follow the order of declaration, so
  // moving a field here can stop rows from compiling.
  const struct Case {
    const char* name;
    // The radio on the cable: the System 800 sample's unless changed.
    RadioKind kind = RadioKind::system;
    // 0 stands for the band of the loaded personality, which gives a match; a letter is given to
    // the radio as it is.
    char band = 0;
    TrackingState tracking = TrackingState::present;
    // The same fault can end a run differently: stop_read_after = 1000 fails the verify after 64
    // blocks, but with a backup asked for it fails that earlier read and no block is sent.
    RadioFaults faults = {};
    // Pairs of offset and value, laid over the factory memory before the radio starts.
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes = {};
    std::vector<Reply> replies = {};
    bool stamp = true;
    bool file_changed = false;  // someone else changed the file during the run
    const char* backup = nullptr;  // a backup into this file of the test's directory
    int stop_after_blocks = -1;    // SIGTERM once the radio stored this many blocks
    // What the steps return.
    OutcomeKind kind_is = OutcomeKind::verified;
    Asked asked = {};
    LinkError link = LinkError::none;
    FileError file = {};
    int blocks = 64;
    bool stamped = true;
    // The start of the expected message, so text that varies after it need not be listed. Left
    // empty, it demands that nothing was said; `overwritten` works the same way.
    const char* said = "";
    const char* overwritten = "";
    bool doubtful = false;
    bool backed_up = false;
  } cases[] = {
      {.name = "matching radio"},
      {.name = "matching radio, not stamped here (a fleet's)", .stamp = false, .stamped = false},
      {.name = "type question answered Y",
       .kind = RadioKind::scan, .replies = {y}, .asked = types,
       .overwritten = "Radio types did not match, overwritten (Y): Radio is Scan (code 3), file is System."},
      {.name = "type question answered by --yes",
       .kind = RadioKind::scan, .replies = {yes_option}, .asked = types,
       .overwritten = "Radio types did not match, overwritten (--yes): Radio is Scan (code 3), file is System."},
      {.name = "type question answered N",
       .kind = RadioKind::scan, .replies = {n}, .kind_is = OutcomeKind::answered_no, .asked = types,
       .blocks = 0, .stamped = false, .said = "Radio types do not match; answered N."},
      {.name = "type question answered by --no",
       .kind = RadioKind::scan, .replies = {{Reply::no, true}}, .kind_is = OutcomeKind::answered_no,
       .asked = types, .blocks = 0, .stamped = false,
       .said = "Radio types do not match; answered N (--no)."},
      {.name = "type question that cannot be asked",
       .kind = RadioKind::scan, .replies = {{Reply::unanswered, true}},
       .kind_is = OutcomeKind::unanswered, .asked = types, .blocks = 0, .stamped = false,
       .said = "Radio types do not match: not programmed without --yes."},
      // A stop decides nothing itself: what it left is said once the session has ended.
      {.name = "type question cut short by a stop",
       .kind = RadioKind::scan, .replies = {{Reply::stopped}}, .kind_is = OutcomeKind::undecided,
       .asked = types, .blocks = 0, .stamped = false},
      {.name = "band question answered N",
       .band = 'H', .replies = {n}, .kind_is = OutcomeKind::answered_no, .asked = band, .blocks = 0,
       .stamped = false, .said = "Frequency ranges do not match; answered N."},
      {.name = "band question answered Y",
       .band = 'H', .replies = {y}, .asked = band,
       .overwritten = "Frequency ranges did not match, overwritten (Y): Radio band H ("},
      {.name = "no tracking data: no question is asked",
       .band = 'H', .tracking = TrackingState::absent, .kind_is = OutcomeKind::no_tracking,
       .blocks = 0, .stamped = false, .said = "Radio must have Tracking Data"},
      {.name = "incomplete tracking data", .tracking = TrackingState::incomplete, .doubtful = true},
      {.name = "levels the tracking data cannot give",
       .bytes = {{2016, 252}, {2018, 252}, {2020, 252}}, .kind_is = OutcomeKind::refused,
       .blocks = 0, .stamped = false,
       .said = "Personality not programmed. Radio left unchanged. Channel 1 of mode 1: squelch closing 257"},
      {.name = "radio that never wakes",
       .faults = {.no_wake = true}, .kind_is = OutcomeKind::link_failed, .link = LinkError::no_wake,
       .blocks = 0, .stamped = false, .said = "Error - Check Connections. Recycle power on radio."},
      {.name = "radio that does not identify itself",
       .faults = {.no_id = true}, .kind_is = OutcomeKind::link_failed,
       .link = LinkError::no_identification, .blocks = 0, .stamped = false,
       .said = "The radio did not identify itself."},
      {.name = "byte stored wrong",
       .faults = {.corrupt_write = 0x300}, .kind_is = OutcomeKind::verify_failed,
       .link = LinkError::mismatch, .stamped = false, .said = "Verify failed at 0300h"},
      {.name = "radio that stops answering in the verify",
       .faults = {.stop_read_after = 1000}, .kind_is = OutcomeKind::verify_failed,
       .link = LinkError::timed_out, .stamped = false,
       .said = "Verify failed: the radio could not be read back. Personality file not stamped."},
      {.name = "file changed during the run",
       .file_changed = true, .kind_is = OutcomeKind::stamp_failed,
       .file = {FileError::Kind::changed}, .stamped = false,
       .said = "Radio programmed, but the file could not be stamped:"},
      {.name = "backup made first", .backup = "made.img", .backed_up = true},
      {.name = "backup that cannot be read",
       .faults = {.stop_read_after = 1000}, .backup = "unread.img", .kind_is = OutcomeKind::backup_failed,
       .link = LinkError::timed_out, .blocks = 0, .stamped = false,
       .said = "Backup failed: the radio could not be read. Radio not written. File not changed."},
      {.name = "backup that cannot be saved",
       .backup = "gone/radio.img", .kind_is = OutcomeKind::backup_failed,
       .file = FileError::from_errno(ENOENT), .blocks = 0, .stamped = false,
       .said = "Backup not saved: radio not written."},
      // The steps leave a stop undecided; show_stopped says what it left.
      {.name = "stop during the write",
       .stop_after_blocks = 10, .kind_is = OutcomeKind::stopped, .blocks = 10, .stamped = false,
       .said = "Stopped by SIGTERM: 10 of 64 blocks sent. Partial image: program it again. File not changed."},
  };

  // The clock and the directory serve all cases, so time runs on and files stay from one case to
  // the next; the backup rows therefore use different names.
  FakeClock clock;
  TempDir dir;
  const std::string path = dir.file("radio.per");
  const auto sample = read_bytes(std::string(RVX_EXAMPLES_DIR) + "/system-800.per");
  ASSERT_EQ(sample.size(), PERSONALITY_SIZE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back for each case, because an earlier one may have stamped the file or changed it.
    write_bytes(path, sample);
    auto record = std::make_unique<PersonalityRecord>();
    const LoadResult loaded = load_personality(path, *record, OpenFor::update);
    ASSERT_TRUE(loaded.complete());
    // The change comes after loading and before the session: one bit differs, the length does not.
    // The radio is still programmed from the record in memory, and the difference comes out only
    // when the file is to be stamped.
    if (c.file_changed) {
      auto other = sample;
      other[100] ^= 0x01;
      write_bytes(path, other);
    }

    FactoryRadio factory;
    factory.kind = c.kind;
    factory.band_letter = c.band != 0 ? c.band : band_info(record->band)->letter;
    factory.tracking = c.tracking;
    // Kept as the picture of the radio before the run; the checks below compare it with the core's
    // memory and with the backup.
    RadioMemory memory = factory_memory(factory);
    for (const auto& [at, value] : c.bytes) memory[at] = value;
    RadioCore core(memory, default_identification(c.kind), c.faults);
    MemoryLine line;
    std::atomic<bool> stop{false};
    std::atomic<int> stop_signal{0};
    int stored = 0;
    // Plays the radio's side: each byte sent goes through the core, and what it answers goes back
    // on the line. The locals are captured by reference, so they must outlive the session, which
    // ends in the inner block below.
    line.set_responder([&](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      for (const std::uint8_t b : sent) core.receive(b, out);
      // Only a stored block advances the count, and equality makes the stop fire once: with 10,
      // the tenth stored block sets it before that block's answer is delivered, and the outcome
      // must show 10 blocks sent.
      if (c.stop_after_blocks >= 0 && core.take_written() && ++stored == c.stop_after_blocks) {
        // Set before the flag, so whoever sees the stop already finds which signal asked for it.
        stop_signal = SIGTERM;
        stop = true;
      }
      if (!out.empty()) l.deliver(out);
    });

    std::unique_ptr<std::FILE, FileCloser> err(std::tmpfile());
    Reporter reporter;
    reporter.line_mode = true;
    reporter.err = err.get();
    reporter.stop = &stop;
    reporter.stop_signal = &stop_signal;
    ReporterEvents events(reporter);
    ScriptedAnswers answers(c.replies);
    StepSetup setup;
    setup.personality_path = path;
    setup.stamp = c.stamp;
    setup.local_time = build_time;
    if (c.backup != nullptr) setup.backup_path = dir.file(c.backup);
    {
      // The inner block destroys the session before the checks that follow, so the line then holds
      // everything that was sent.
      RadioSession radio({.events = &events, .device = line.source(), .stop = &stop, .clock = &clock});
      ASSERT_TRUE(radio.is_open());
      const RadioOutcome& returned = programming_session(reporter, answers, setup, radio.port(), *record, loaded);
      // Compares addresses: the steps must return the reporter's own outcome, not a copy, because
      // show_stopped may still change it.
      EXPECT_EQ(&returned, &reporter.outcome);
    }
    // Holds for every row, even the radio that never wakes: however a run ends, these are the last
    // bytes sent.
    EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
    // The same order and condition as in progradio_run: the stop is reported after the session has
    // ended, and a verified radio is not reported as stopped.
    if (reporter.stopping() && !reporter.outcome.verified) show_stopped(reporter);
    const RadioOutcome& outcome = reporter.outcome;

    EXPECT_EQ(outcome.kind, c.kind_is);
    EXPECT_EQ(answers.asked, c.asked);
    EXPECT_EQ(outcome.link.error, c.link) << link_failure_text(outcome.link);
    EXPECT_EQ(outcome.blocks_sent, c.blocks);
    // Finished means all 64 blocks were sent, not that they are right: the row with a byte stored
    // wrong expects true here and a failed verify.
    EXPECT_EQ(outcome.write_finished, c.blocks == 64);
    // Stamping comes after the verify, so a failed stamp still leaves a verified radio.
    const bool verified = c.kind_is == OutcomeKind::verified || c.kind_is == OutcomeKind::stamp_failed;
    EXPECT_EQ(outcome.verified, verified);
    EXPECT_EQ(outcome.stamped, c.stamped);
    // rfind from position 0 can match only at the start, which makes this a prefix test. An empty
    // prefix matches any text, hence the separate check for empty below.
    EXPECT_EQ(outcome.said.rfind(c.said, 0), 0u) << outcome.said;
    if (c.said[0] == '\0') {
      EXPECT_EQ(outcome.said, "");
    }
    EXPECT_EQ(outcome.overwritten.rfind(c.overwritten, 0), 0u) << outcome.overwritten;
    if (c.overwritten[0] == '\0') {
      EXPECT_EQ(outcome.overwritten, "");
    }
    EXPECT_EQ(outcome.tracking_doubtful, c.doubtful);
    const bool identified = !c.faults.no_wake && !c.faults.no_id;
    EXPECT_EQ(outcome.identification, identified ? default_identification(c.kind) : "");
    EXPECT_EQ(core.memory() != memory, c.blocks > 0) << "the radio is written only with blocks sent";
    EXPECT_EQ(outcome.reasons.size() > 1, c.kind_is == OutcomeKind::refused);
    EXPECT_EQ(outcome.file, c.file) << file_error_text(outcome.file);
    EXPECT_EQ(outcome.backed_up, c.backed_up);
    if (c.backed_up) {
      const auto saved = read_bytes(dir.file(c.backup));
      // With both ends given, std::equal compares the lengths too. Since the write changes the
      // core's memory, a match with the earlier picture also shows that the backup was read first.
      EXPECT_TRUE(std::equal(saved.begin(), saved.end(), memory.begin(), memory.end()))
          << "the backup is the radio as it was";
    }
    // A reply of Reply::stopped alone brings no signal, so the question cut short expects 0 here.
    EXPECT_EQ(outcome.stop_signal, c.stop_after_blocks >= 0 ? SIGTERM : 0);
    // The fleet's row and the programming log are made from it.
    const std::string result = radio_result(outcome);
    // The order matters: a verified run also has 64 blocks, so it is picked out first. Of the
    // rest, 0 blocks give "not written", 10 give "partly written" and 64 give "written, not
    // verified".
    const char* written = verified          ? "verified"
                          : c.blocks == 0   ? "not written"
                          : c.blocks < 64   ? "partly written"
                                            : "written, not verified";
    EXPECT_EQ(result.rfind(written, 0), 0u) << result;
  }
}

}  // namespace
