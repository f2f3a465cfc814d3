// The steps of programming one radio, shared by the single run and the fleet run: wake,
// read, check, ask, back up, build, write, verify, stamp. They draw nothing and read no
// key: what they say goes to a Reporter (the message box through a StepBox, lines on
// standard error, a fleet's row), a question goes to StepQuestions (a key on the screen,
// --yes or --no, a test's table), and what happened is a RadioOutcome, from which the
// result line, the programming log, the fleet's rows and summary and the exit status are
// made.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_util.h"
#include "common/personality.h"
#include "link/link_error.h"
#include "link/link_events.h"
#include "link/port.h"
#include "link/transfer_time.h"

struct LoadResult;
class RadioSession;

// How the radio-type and band questions are answered without a key: --yes, --no, or
// neither (then the radio is refused).
enum class Answer { ask, yes, no };

// Where one radio's run stands, for the fleet screen.
enum class RadioPhase { waiting, wake, read, write, verify, done };

// Why a run ended where it did.
enum class OutcomeKind : std::uint8_t {
  undecided,       // nothing decided it: a stop, which show_stopped then names
  verified,        // the radio holds the image (stamped says whether the file was)
  stamp_failed,    // verified, but the file could not be stamped (`file`)
  no_personality,  // the personality file does not exist
  refused,         // the record cannot be programmed (`reasons`)
  no_screen,       // the screen could not be shown; the radio was not touched
  link_failed,     // the port, the wake or a read said why (`link`)
  unanswered,      // a type or band question that could not be asked (no --yes, --no)
  answered_no,     // a type or band question answered N
  no_tracking,     // the radio holds no tracking data
  backup_refused,  // the backup file cannot be made (`file`), found before the port opened
  backup_failed,   // the radio could not be read for its backup (`link`) or it not saved (`file`)
  write_failed,    // `link`
  verify_failed,   // the radio could not be read back, or it differs (`link`: mismatch)
  stopped,         // a stop signal (`stop_signal`)
};

// What happened to one radio: how far its run got, why it ended there with the cause
// kept (the link's error, the file's error, every reason of a refusal), the words the
// technician was shown for it, and what else the shop must know of a radio that took
// blocks.
struct RadioOutcome {
  char identification[3] = {};
  int blocks_sent = 0;  // "G1" blocks that left the port
  bool write_finished = false;
  bool verified = false;
  bool stamped = false;
  std::tm started{};         // the start of building: the date of the stamp
  bool backed_up = false;    // the radio as it was is in backup_path
  std::string backup_path;

  OutcomeKind kind = OutcomeKind::undecided;
  // What the technician was shown for it, message and second line as one text; the result
  // line and the programming log repeat it. Empty while undecided.
  std::string said;
  LinkFailure link;  // the link's failure (the port's open too) where one ended it: what
                     // failed, the system's error, the device
  FileError file;                    // the backup's or the stamp's file error
  int stop_signal = 0;               // what stopped it (kind stopped)
  std::vector<std::string> reasons;  // every reason of a refusal

  // The radio's tracking data were incomplete: the run went on, and its result and its
  // line in the programming log say so.
  bool tracking_doubtful = false;
  // A type or band question answered Y (or by --yes): what did not match, for the result
  // and the programming log of a radio that was then written.
  std::string overwritten;
};

// A question of the steps: radio and personality do not match in `subject` ("Radio types",
// "Frequency ranges"). `text` is the question as shown, `found` says what was found, and
// `second` is `found` as the box's line below the question holds it.
struct OverwriteQuestion {
  const char* subject;
  std::string text;
  std::string found;
  std::string second;
};

// How a question was answered: Y, N, not at all (it could not be asked), or cut short by a
// stop request. `by_option`: the answer came from --yes or --no, not from a key.
struct Reply {
  enum Kind : std::uint8_t { yes, no, unanswered, stopped } kind;
  bool by_option = false;
};

// Who answers the steps' questions: the screen's keys, --yes/--no, a test's table.
class StepQuestions {
 public:
  virtual ~StepQuestions() = default;
  virtual Reply overwrite(const OverwriteQuestion& question) = 0;
};

// What the steps need of a screen to run on it: the message box, and the keys typed before
// a message that stands before a write thrown away.
class StepBox {
 public:
  virtual ~StepBox() = default;
  virtual void show(const char* text, int mode, const char* second) = 0;
  virtual void discard_typeahead() = 0;
};

// Where the run's messages go: the message box on the screen (`box`), or lines on standard
// error in line mode, or (in a fleet run) the radio's own sink; and the radio's outcome as
// the run decides it, the link's messages included.
struct Reporter {
  bool line_mode = false;
  std::FILE* err = stderr;
  StepBox* box = nullptr;
  const std::atomic<bool>* stop = nullptr;
  const std::atomic<int>* stop_signal = nullptr;
  // The room a message box leaves for the line below a text; a second line that is also
  // shown in a box is cut to it. Null: nothing is cut.
  std::function<int(const char* first)> second_room;
  RadioOutcome outcome;
  // A fleet run's radio: its messages speak of the radio only (the file is stamped once for
  // every radio, after all have ended), and its hints of a port of the fleet.
  bool fleet = false;
  // A fleet run's radio: every message, the progress of each transfer (in blocks) and each
  // change of phase go here instead of the screen or standard error.
  std::function<void(const char* text, int mode, const char* second)> sink;
  std::function<void(const char* title, int done, int total, const TransferTimes& times)> progress;
  std::function<void(RadioPhase)> phase;
  // Called before a box on the screen waits for a key (a question, a message the
  // technician must acknowledge): the single run ends the radio's session there.
  std::function<void()> before_wait;

  bool stopping() const { return stop != nullptr && stop->load(); }
  void say(const char* text, int mode, const char* second = nullptr);
  // Decides the outcome and shows the message that waits for the technician.
  void fail(OutcomeKind kind, const std::string& text, const std::string& second = {});
  void enter(RadioPhase p) const {
    if (phase) phase(p);
  }
};

// The link's messages go where the run's go. A message of the link that waits for the
// technician reports why the link failed (the port, the wake, a read): that is the run's
// outcome.
struct ReporterEvents : LinkEvents {
  explicit ReporterEvents(Reporter& r) : reporter(r) {}
  void message(const char* text, int mode, const char* second) override;
  Reporter& reporter;
};

// The answers given on the command line: the question is said as a line, then the answer;
// without one the radio is refused. Line mode's and every radio's of a fleet.
class OptionAnswers : public StepQuestions {
 public:
  OptionAnswers(Reporter& reporter, Answer answer) : reporter_(reporter), answer_(answer) {}
  Reply overwrite(const OverwriteQuestion& question) override;

 private:
  Reporter& reporter_;
  Answer answer_;
};

// What one radio's steps are given besides its port and record.
struct StepSetup {
  std::string personality_path;  // stamped after a verified write when `stamp`
  bool stamp = true;
  // Local time at the start of building; the real clock when empty.
  std::function<std::tm()> local_time;
  // Where the radio's memory is saved before anything is written; empty for no backup.
  // Into a directory: `name_backup` instead, which names a new file once the radio's
  // identification is known.
  std::string backup_path;
  std::function<std::string(const char* identification, const std::tm& when)> name_backup;
  std::string port_name;  // the port as given, for the hint to put the backup back
  // The single run on the screen: its radio session, which a box that waits for a key ends
  // first (the radio never waits in programming mode for the technician) and the work that
  // follows opens anew, for the radio that was read only. Null in line mode and in a fleet,
  // whose radios never wait for a key.
  RadioSession* radio = nullptr;
};

// A line of progress in line mode: "Writing radio personality: 16 of 64 blocks, 0:12 gone,
// 0:39 left".
std::string progress_line(const char* title, int done, int total, const TransferTimes& times);
// A line of progress in line mode: "Writing radio personality: 16 of 64 blocks, 0:12 gone,
// 0:39 left".
std::string progress_line(const char* title, int done, int total, const TransferTimes& times);

// What happened to the radio of a session, as the fleet's rows and the programming log say
// it: "verified", or how much of it was written ("not written", "partly written: 37 of 64
// blocks", "written, not verified") and why, then what else the shop must know (tracking
// data in doubt, a mismatch overwritten). The personality file is not its concern.
std::string radio_result(const RadioOutcome& outcome);

// Why the radio was not programmed, as the result line says it.
std::string outcome_reason(const RadioOutcome& outcome);

// The text an outcome keeps: the message and its second line.
std::string outcome_text(const std::string& text, const std::string& second);

// Reasons that keep a record from being programmed, found before any radio is touched;
// shown as the refusal.
bool refuse_record(const LoadResult& loaded, const PersonalityRecord& record,
                   std::string_view identification, std::vector<std::string>& reasons);
void show_refusal(Reporter& reporter, const std::vector<std::string>& reasons);

std::tm local_now();

// A backup given as a directory (or a name ending in '/'): each radio gets a new file there
// (`fleet_backup_path`).
bool backup_is_directory(const std::string& path);
// Why no backup can be made in the directory, naming it; "" when one can. Asked before any
// port opens. `cause`, when given, gets the system's error.
std::string backup_dir_problem(const std::string& dir, FileError* cause = nullptr);
// The backup file must be new and its directory writable; refused (said) before the port
// is opened. A directory (or a name ending in '/') takes a new file named by port, radio
// and time.
bool backup_name_usable(Reporter& reporter, const std::string& path);

// The steps between port open and the end of the session: prepare, the checks of this
// radio and its questions, the backup, build, write, verify, and with `setup.stamp` the
// stamp of the file. Every outcome but a stop request has been shown when it returns.
const RadioOutcome& programming_session(Reporter& reporter, StepQuestions& questions,
                                        const StepSetup& setup, SerialPort& port,
                                        PersonalityRecord& record, const LoadResult& loaded);

// What a stop left: before writing, part-way, or all blocks sent but not verified.
void show_stopped(Reporter& reporter);

// One line of the programming log for a run that reached the radio, on the device `port`.
// Returns 0 or errno.
int log_programming_run(const RadioOutcome& outcome, const std::string& personality_path,
                        const PersonalityRecord& record, const std::string& port);

inline constexpr const char* TRACKING_DOUBT_TEXT = "Tracking Data may be in error";
// How a fleet's radio on a port that cannot be used is helped: the link's hint is written
// for a run on one port.
inline constexpr const char* FLEET_PORT_HINT =
    "Check that port's cable, or leave the port out of the fleet. radioimage ports lists them.";
