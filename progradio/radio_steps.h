// The steps of programming one radio, shared by the single run and the fleet run: what the
// run says and decided (Reporter), how far the session got (Session) and the session
// itself, from the prepare step to the verify.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/personality.h"
#include "link/link_error.h"
#include "link/link_events.h"
#include "link/port.h"
#include "link/port_trace.h"
#include "link/transfer_time.h"
#include "progradio/run.h"

struct LoadResult;
class RadioSession;

// Where one radio's run stands, for the fleet screen.
enum class RadioPhase { waiting, wake, read, write, verify, done };

// Where the run's messages go: the message box on the screen, or lines on standard error
// in line mode, or (in a fleet run) the radio's own sink; and the outcome of a run that did
// not program the radio, set where that was decided, since the screen is gone once the
// program ends and the result line and the programming log repeat it.
struct Reporter {
  bool line_mode = false;
  std::FILE* err = stderr;
  const std::atomic<bool>* stop = nullptr;
  const std::atomic<int>* stop_signal = nullptr;
  // Why the radio was not programmed (empty: not decided, which a stop then fills in).
  std::string outcome;
  // Every reason of the last refusal, for standard error once the screen is closed.
  std::vector<std::string> refusal_reasons;
  // The radio's tracking data were incomplete: the run went on, and its result and its
  // line in the programming log say so.
  bool tracking_doubtful = false;
  // A type or band question answered Y (or by --yes): what did not match, for the result
  // and the programming log of a radio that was then written.
  std::string overwritten;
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

// How far a session got: for the message after a stop and for the result line.
struct Session {
  char identification[3] = {};
  int blocks_sent = 0;       // "G1" blocks that left the port
  bool write_finished = false;
  bool verified = false;
  bool stamped = false;
  std::tm started{};
  LinkError open_error = LinkError::none;
  bool backed_up = false;    // the radio as it was is in the backup file
  std::string backup_path;   // where, when a backup was asked for
  // A fleet run's radio: its port as given, and the directory its backup goes into (a new
  // file named once the radio's identification is known).
  std::string port_name;
  std::string backup_dir;
  // The single run on the screen: its radio session, which a box that waits for a key ends
  // first (the radio never waits in programming mode for the technician) and the work that
  // follows opens anew, for the radio that was read only. Null in a fleet, whose radios
  // never wait for a key.
  RadioSession* radio = nullptr;
};

// A line of progress in line mode: "Writing radio personality: 16 of 64 blocks, 0:12 gone,
// 0:39 left".
std::string progress_line(const char* title, int done, int total, const TransferTimes& times);
// What happened to the radio of a session, as the fleet's rows and the programming log say
// it: "verified", or how much of it was written ("not written", "partly written: 37 of 64
// blocks", "written, not verified") and why, then what else the shop must know (tracking
// data in doubt, a mismatch overwritten). The personality file is not its concern.
std::string radio_result(const Reporter& reporter, const Session& session);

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
// port opens.
std::string backup_dir_problem(const std::string& dir);

// The session part of a run, between port open and the end of the session: prepare, the
// checks of this radio, the backup (into session.backup_path when that is set), build,
// write, verify, and with `stamp` the stamp of the file. Every outcome but a stop request
// has been shown when it returns.
void programming_session(Reporter& reporter, const ProgramRun& run, SerialPort& port,
                         PersonalityRecord& record, const LoadResult& loaded, Session& session,
                         bool stamp);

// What a stop left: before writing, part-way, or all blocks sent but not verified.
void show_stopped(Reporter& reporter, const Session& session);

// One line of the programming log for a run that reached the radio, on the device `port`.
// Returns 0 or errno.
int log_programming_run(Reporter& reporter, const ProgramRun& run, const Session& session,
                        const PersonalityRecord& record, const std::string& port);

// Opens the trace of a run (progradio's, `path` as given) before any port: nullptr and the
// reason on `err` ("progradio: --trace: PATH: why") when it cannot be used.
std::unique_ptr<PortTrace> open_trace(std::FILE* err, const std::string& path);
// Closes a trace; a trace that could not be written whole is a warning on `err`, never a
// failure of the run.
void finish_trace(std::FILE* err, PortTrace* trace);

// For a device the user may not open: the group whose members may (dialout on Debian) and
// how to join it, as a line on `err`; nothing when its group may not open it either.
void print_group_hint(std::FILE* err, const std::string& port);

inline constexpr const char* TRACKING_DOUBT_TEXT = "Tracking Data may be in error";
// How a fleet's radio on a port that cannot be used is helped: the link's hint is written
// for a run on one port.
inline constexpr const char* FLEET_PORT_HINT =
    "Check that port's cable, or leave the port out of the fleet. radioimage ports lists them.";
