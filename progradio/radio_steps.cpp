#include "progradio/radio_steps.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_util.h"
#include "platform/local_time.h"
#include "common/personality.h"
#include "common/state_files.h"
#include "platform/stop_signals.h"
#include "platform/system_names.h"
#include "common/text.h"
#include "image/builder.h"
#include "image/check.h"
#include "image/layout.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "image/tracking_block.h"
#include "link/link_events.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "link/radio_session.h"
#include "link/transfer.h"
#include "link/transfer_time.h"

namespace {

constexpr int IMAGE_LENGTH = static_cast<int>(IMAGE_SIZE);
constexpr const char* QUESTION_TAIL = " do not match.  Overwrite? ( Y or N )";

void show(Reporter& reporter, const char* text, int mode, const char* second = nullptr) {
  reporter.say(text, mode, second);
}

bool stop_requested(Reporter& reporter) { return reporter.stopping(); }

int stop_signal_of(const Reporter& reporter) {
  const int sig = reporter.stop_signal != nullptr ? reporter.stop_signal->load() : 0;
  return sig != 0 ? sig : SIGINT;
}

// A second line cut to what fits inside the box's frame below `first`.
std::string fit_second_line(const Reporter& reporter, const std::string& first, std::string second) {
  if (!reporter.second_room) return second;
  const auto room = static_cast<std::size_t>(reporter.second_room(first.c_str()));
  if (second.size() > room) second.resize(room);
  return second;
}

// False, with the link's failure kept for the outcome, when a link call failed. A stop
// request decides nothing: what it left is said once the session has ended.
bool link_ok(Reporter& reporter, const LinkFailure& failure) {
  if (failure.ok()) return true;
  if (failure.error != LinkError::cancelled) reporter.outcome.link = failure;
  return false;
}

// Asks a yes/no question with a second line saying what was found, through `questions`.
// A stop request answers no, also one that came before the question: then it is not asked
// at all.
bool ask_overwrite(Reporter& reporter, StepQuestions& questions, const char* subject,
                   const std::string& found) {
  if (stop_requested(reporter)) return false;
  OverwriteQuestion question{subject, std::string(subject) + QUESTION_TAIL, found, {}};
  question.second = fit_second_line(reporter, question.text, found);
  // The radio leaves programming mode while a question waits on the screen.
  if (reporter.before_wait && !reporter.line_mode) reporter.before_wait();
  const Reply reply = questions.overwrite(question);
  switch (reply.kind) {
    case Reply::stopped: return false;
    case Reply::unanswered:
      reporter.fail(OutcomeKind::unanswered, std::string(subject) + " do not match:",
                    "not programmed without --yes.");
      return false;
    case Reply::no:
      reporter.outcome.kind = OutcomeKind::answered_no;
      reporter.outcome.said = std::string(subject) + " do not match; answered N" +
                              (reply.by_option ? " (--no)." : ".");
      return false;
    case Reply::yes:
      reporter.outcome.overwritten = std::string(subject) + " did not match, overwritten " +
                                     (reply.by_option ? "(--yes): " : "(Y): ") + found;
      return true;
  }
  return false;
}

enum class Verdict { go_on, stop };

std::string band_text(int band) {
  const BandInfo* info = band_info(band);
  if (info == nullptr) return text_printf("band %d", band);
  return text_printf("%c (%s)", info->letter, info->range);
}

Verdict band_check(Reporter& reporter, StepQuestions& questions, const PersonalityRecord& record,
                   const RadioImage& image) {
  const TrackingPresence tracking = tracking_presence(image.block(image_map::TRACKING_BLOCK));
  if (!tracking.present) {
    reporter.fail(OutcomeKind::no_tracking, "Radio must have Tracking Data");
    return Verdict::stop;
  }
  if (!tracking.complete) {
    reporter.outcome.tracking_doubtful = true;
    // The warning is read before the write.
    if (!reporter.line_mode && reporter.box != nullptr) reporter.box->discard_typeahead();
    show(reporter, TRACKING_DOUBT_TEXT, LINK_WAIT_KEY);
  }
  if (stop_requested(reporter)) return Verdict::stop;

  const auto band = band_for_letter(static_cast<char>(image[hdr::band_letter.offset]));
  if (band && *band != record.band) {
    const std::string found = "Radio band " + band_text(*band) + ", file " + band_text(record.band) + ".";
    return ask_overwrite(reporter, questions, "Frequency ranges", found) ? Verdict::go_on
                                                                         : Verdict::stop;
  }
  return Verdict::go_on;
}

const char* type_name(RadioKind kind) {
  switch (kind) {
    case RadioKind::scan: return "Scan";
    case RadioKind::system: return "System";
    case RadioKind::standard: return "Standard";
  }
  return "unknown";
}

const char* type_name(int radio_type) {
  return radio_type <= RADIO_STANDARD ? type_name(static_cast<RadioKind>(radio_type)) : "unknown";
}

// Do radio and personality belong together? Asks where they disagree.
Verdict compatibility_check(Reporter& reporter, StepQuestions& questions,
                            const PersonalityRecord& record, const RadioImage& image, int code) {
  const RadioKind radio = radio_kind(code, image);
  auto ask_types = [&](const std::string& found) {
    return ask_overwrite(reporter, questions, "Radio types", found) ? Verdict::go_on : Verdict::stop;
  };
  const std::string kinds = text_printf("Radio is %s (code %d), file is %s.", type_name(radio),
                                        code, type_name(record.radio_type));
  if (record.radio_type == RADIO_STANDARD) {
    if (takes_standard_personality(code)) return band_check(reporter, questions, record, image);
    if (radio != RadioKind::standard) return ask_types(kinds);
    // A Standard radio of a code nothing more is known of: the kinds agree, so say why.
    return ask_types(text_printf("Radio code %d is not known to take a Standard file.", code));
  }
  if (radio == RadioKind::standard) return ask_types(kinds);
  if (radio == RadioKind::scan && record.radio_type == RADIO_SYSTEM) return ask_types(kinds);
  if (radio == RadioKind::system && record.radio_type == RADIO_SCAN) return ask_types(kinds);
  return band_check(reporter, questions, record, image);
}

}  // namespace

std::string progress_line(const char* title, int done, int total, const TransferTimes& times) {
  return text_printf("%s: %d of %d blocks, %s", title, done, total, transfer_times_text(times).c_str());
}

std::string outcome_text(const std::string& text, const std::string& second) {
  return second.empty() ? text : text + " " + second;
}

std::string outcome_reason(const RadioOutcome& outcome) {
  return outcome.said.empty() ? std::string("stopped") : outcome.said;
}

std::string radio_result(const RadioOutcome& outcome) {
  const int total = static_cast<int>(RADIO_BLOCK_COUNT);
  std::string result;
  if (outcome.verified) {
    result = "verified";
  } else {
    if (outcome.blocks_sent == 0) result = "not written";
    else if (!outcome.write_finished)
      result = text_printf("partly written: %d of %d blocks", outcome.blocks_sent, total);
    else result = "written, not verified";
    result += "; " + outcome_reason(outcome);
  }
  const auto note = [&result](const std::string& more) {
    result += (result.ends_with('.') ? " " : "; ") + more;
  };
  if (outcome.blocks_sent > 0) {
    if (outcome.tracking_doubtful) note(TRACKING_DOUBT_TEXT);
    if (!outcome.overwritten.empty()) note(outcome.overwritten);
  }
  return result;
}

void Reporter::say(const char* text, int mode, const char* second) {
  if (sink) {
    sink(text, mode, second);
    return;
  }
  if (line_mode || box == nullptr) {
    std::fprintf(err, "%s%s%s\n", text, second != nullptr && second[0] != '\0' ? " " : "",
                 second != nullptr ? second : "");
    std::fflush(err);
    return;
  }
  // Once a stop was asked for, nothing waits for a key any more.
  if (mode == LINK_WAIT_KEY && stopping()) mode = LINK_STANDBY;
  if (mode == LINK_WAIT_KEY && before_wait) before_wait();
  box->show(text, mode, second);
}

void Reporter::fail(OutcomeKind kind, const std::string& text, const std::string& second) {
  outcome.kind = kind;
  outcome.said = outcome_text(text, second);
  say(text.c_str(), LINK_WAIT_KEY, second.empty() ? nullptr : second.c_str());
}

void ReporterEvents::message(const char* text, int mode, const char* second) {
  std::string below = second != nullptr ? second : "";
  if (reporter.fleet)
    if (const auto at = below.find(PORT_CHOICE_HINT); at != std::string::npos)
      below.replace(at, std::strlen(PORT_CHOICE_HINT), FLEET_PORT_HINT);
  if (mode == LINK_WAIT_KEY) {
    reporter.outcome.kind = OutcomeKind::link_failed;
    reporter.outcome.said = outcome_text(text, below);
  }
  reporter.say(text, mode, second != nullptr ? below.c_str() : nullptr);
}

Reply OptionAnswers::overwrite(const OverwriteQuestion& question) {
  reporter_.say(question.text.c_str(), LINK_STANDBY, question.second.c_str());
  if (answer_ == Answer::ask) return {Reply::unanswered, true};
  reporter_.say(answer_ == Answer::yes ? "Answered Y (--yes)." : "Answered N (--no).", LINK_STANDBY);
  return {answer_ == Answer::yes ? Reply::yes : Reply::no, true};
}

bool refuse_record(const LoadResult& loaded, const PersonalityRecord& record,
                   std::string_view identification, std::vector<std::string>& reasons) {
  if (!loaded.ok && loaded.not_regular) {
    reasons.push_back(loaded.error.is_os(EISDIR) ? "Personality is a directory"
                                             : "Personality is not a regular file");
    return true;
  }
  if (!loaded.ok) {
    reasons.push_back(text_printf("Personality cannot be opened for update: %s",
                                    file_error_text(loaded.error)));
    return true;
  }
  if (!loaded.complete()) {
    reasons.push_back(text_printf("Personality file is incomplete: %zu of %zu bytes",
                                    loaded.bytes, PERSONALITY_SIZE));
    return true;
  }
  reasons = check_personality(record, identification);
  return !reasons.empty();
}

namespace {
constexpr const char* REFUSAL_TEXT = "Personality not programmed. Radio left unchanged.";
}  // namespace

void show_refusal(Reporter& reporter, const std::vector<std::string>& reasons) {
  reporter.outcome.reasons = reasons;
  const std::string more =
      reasons.size() > 1 ? text_printf(" (+%zu more)", reasons.size() - 1) : std::string();
  // A line has room for the first reason whole; the box has one line below its title, cut
  // at a word end before the count of the others. Every reason follows on standard error.
  std::string second = reasons.front() + more;
  if (!reporter.line_mode && reporter.second_room) {
    const auto room = static_cast<std::size_t>(reporter.second_room(REFUSAL_TEXT));
    second = fit_words(reasons.front(), room > more.size() ? room - more.size() : 0) + more;
  }
  reporter.fail(OutcomeKind::refused, REFUSAL_TEXT, second);
  // The result line has room for the whole reason; a fleet's row says the radio was not
  // written and why.
  reporter.outcome.said = reporter.fleet ? "refused: " + reasons.front() + more
                                         : std::string(REFUSAL_TEXT) + " " + reasons.front();
}

namespace {

// A progress line inside the standby box of a long transfer: the box is drawn again with
// a bar, the blocks and the time gone and left as its second line each time it changes, so
// the technician sees it advance. Every transfer is shown in blocks of the radio's memory,
// so that write, verify and backup read count alike; a read reports its progress in bytes.
enum class Counts { blocks, bytes };

class ProgressBox {
 public:
  ProgressBox(Reporter& reporter, const SerialPort& port, const char* title, Counts counts)
      : reporter_(reporter),
        title_(title),
        scale_(counts == Counts::bytes ? static_cast<int>(RADIO_BLOCK_SIZE) : 1),
        timer_(counts == Counts::bytes ? TransferKind::read_bytes : TransferKind::write_blocks,
               port.clock()) {}

  void update(int done, int total) {
    const TransferTimes times = timer_.at(done, total);
    done /= scale_;
    total /= scale_;
    done_ = done;
    if (reporter_.progress) {
      reporter_.progress(title_, done, total, times);
      return;
    }
    if (reporter_.line_mode) {
      // A line at the start, at each quarter and at the end.
      const int quarter = total > 0 ? done * 4 / total : 0;
      if (quarter == last_quarter_) return;
      last_quarter_ = quarter;
      std::fprintf(reporter_.err, "%s\n", progress_line(title_, done, total, times).c_str());
      std::fflush(reporter_.err);
      return;
    }
    // 16 cells of 4 blocks each, so that the line keeps inside the box.
    constexpr int WIDTH = 16;
    const int filled = total > 0 ? done * WIDTH / total : 0;
    char bar[WIDTH + 1];
    for (int i = 0; i < WIDTH; ++i) bar[i] = i < filled ? '\xDB' : '\xB0';
    bar[WIDTH] = '\0';
    const std::string line = text_printf("%s %2d of %d blocks, %s", bar, done, total,
                                         transfer_times_text(times).c_str());
    if (line == last_) return;
    last_ = line;
    show(reporter_, title_, LINK_STANDBY, line.c_str());
  }

  TransferControl control(const std::atomic<bool>* stop) {
    TransferControl c;
    c.progress = [this](int done, int total) { update(done, total); };
    c.cancel = stop;
    return c;
  }

  int done() const { return done_; }

 private:
  Reporter& reporter_;
  int last_quarter_ = -1;
  int done_ = 0;
  const char* title_;
  int scale_;  // progress counts to one block
  TransferTimer timer_;
  std::string last_;
};

}  // namespace

std::tm local_now() {
  return to_local_time(std::time(nullptr));
}

bool backup_is_directory(const std::string& path) {
  return (!path.empty() && is_folder_separator(path.back())) || file_status(path).directory();
}

std::string backup_dir_problem(const std::string& dir, FileError* cause) {
  const std::string name = name_for_line(dir);
  const auto problem = [&](int error) {
    if (cause != nullptr) *cause = FileError::from_errno(error);
    return name + ": " + std::strerror(error);
  };
  const FileStatus st = file_status(dir);
  if (!st.exists()) return problem(st.error);
  if (!st.directory()) return problem(ENOTDIR);
  // A file without a name proves that one can be made there (a read-only mount, an ACL, a
  // server that squashes root); where the file system has no such files, the permissions.
  const int unnamed = unnamed_file_problem(dir);
  if (unnamed == 0) return {};
  if (unnamed != EOPNOTSUPP) return problem(unnamed);
  if (const int e = directory_write_permission(dir); e != 0) return problem(e);
  return {};
}

bool backup_name_usable(Reporter& reporter, const std::string& path) {
  if (path.empty()) return true;
  if (backup_is_directory(path)) {
    if (const std::string problem = backup_dir_problem(path, &reporter.outcome.file); !problem.empty()) {
      const std::string text = "The backup cannot be saved: radio left unchanged.";
      reporter.fail(OutcomeKind::backup_refused, text,
                    reporter.line_mode ? problem : fit_second_line(reporter, text, problem));
      return false;
    }
    return true;
  }
  const int problem = new_file_problem(path);
  if (problem == 0) return true;
  reporter.outcome.file = FileError::from_errno(problem);
  if (problem == EEXIST) {
    reporter.fail(OutcomeKind::backup_refused, "The backup file exists already: radio left unchanged.",
                  fit_second_line(reporter, "The backup file exists already: radio left unchanged.", path));
    return false;
  }
  reporter.fail(OutcomeKind::backup_refused, "The backup cannot be saved: radio left unchanged.",
                reporter.line_mode ? name_for_line(path) + ": " + std::strerror(problem)
                                   : std::strerror(problem));
  return false;
}

namespace {

// Reads the whole radio into the backup file before anything is written. False when the
// read or the save failed (no backup, no write) or a stop came.
bool back_up_radio(Reporter& reporter, SerialPort& port) {
  RadioOutcome& outcome = reporter.outcome;
  show(reporter, "Reading radio for backup", LINK_STANDBY);
  ProgressBox reading(reporter, port, "Reading radio for backup", Counts::bytes);
  const TransferControl control = reading.control(reporter.stop);
  std::array<std::uint8_t, IMAGE_SIZE> memory{};
  port_flush(port);  // what the radio sent before is not memory contents
  LinkFailure read =
      radio_read_memory(port, memory.data(), IMAGE_LENGTH, RADIO_CHAR_TIMEOUT, &control);
  if (read == LinkError::cancelled) return false;
  if (read.failed()) {
    outcome.link = std::move(read);
    reporter.fail(OutcomeKind::backup_failed, "Backup failed: the radio could not be read.",
                  reporter.fleet ? "Radio not written." : "Radio not written. File not changed.");
    return false;
  }
  if (const int error = create_file_atomically(outcome.backup_path, memory.data(), IMAGE_SIZE, 0666);
      error != 0) {
    outcome.file = FileError::from_errno(error);
    // A line names the file; the box has room for the cause only.
    reporter.fail(OutcomeKind::backup_failed, "Backup not saved: radio not written.",
                  reporter.line_mode
                      ? name_for_line(outcome.backup_path) + ": " + file_error_text(error)
                      : text_printf("%.54s", file_error_text(error)));
    return false;
  }
  outcome.backed_up = true;
  return !stop_requested(reporter);
}

// What a failed verify says below its first line without a backup to put back. A fleet's
// radio says nothing of the file: the summary does, for all of them.
const char* unverified_advice(const Reporter& reporter) {
  return reporter.fleet ? "Program it again before use." : "Personality file not stamped.";
}

// What a failed write or verify says below its first line when a backup was made.
std::string restore_hint(const Reporter& reporter, const StepSetup& setup, const std::string& first,
                         const char* otherwise) {
  const RadioOutcome& outcome = reporter.outcome;
  if (!outcome.backed_up) return otherwise;
  const std::string hint = "To put it back: radioimage write ";
  if (reporter.line_mode) {
    const std::string port = setup.port_name.empty() ? "" : "--port " + setup.port_name + " ";
    return hint + port + outcome.backup_path;
  }
  // The box has room for the file's name; the result line gives the whole command.
  return fit_second_line(reporter, first, hint + std::string(name_in_path(outcome.backup_path)));
}

}  // namespace

int log_programming_run(const RadioOutcome& outcome, const std::string& personality_path,
                        const PersonalityRecord& record, const std::string& port) {
  ProgrammingLogEntry e;
  e.when = std::time(nullptr);
  e.program = "progradio";
  e.port = port;
  e.identification = outcome.identification;
  e.serial = std::string(field_text(record.serial));
  e.software = outcome.identification;
  e.file = log_file_name(personality_path);
  // What happened to the radio, and of the file only whether it was stamped from it.
  e.result = radio_result(outcome);
  if (outcome.verified && !outcome.stamped)
    e.result.insert(std::strlen("verified"), ", file not stamped");
  // The log keeps every reason of a refusal, not just the first.
  if (!outcome.reasons.empty() && outcome.blocks_sent == 0) {
    e.result = "not written; refused:";
    for (const std::string& reason : outcome.reasons) e.result += " " + reason + ";";
    e.result.pop_back();
  }
  if (outcome.backed_up) e.result += "; backup " + outcome.backup_path;
  return append_programming_log(e);
}

namespace {

// The single run's radio session across the boxes that wait for the technician: the first
// such box ends the session ("G9"); before the radio is read or written again a new one is
// opened, and it goes on only with the radio that was read: the same identification,
// header, tracking block with its checksum (RadioSession::confirm) and prepared bytes.
class SessionPause {
 public:
  SessionPause(Reporter& reporter, RadioSession* radio) : reporter_(reporter), radio_(radio) {
    if (radio_ == nullptr) return;
    reporter_.before_wait = [this] {
      if (radio_->is_open()) {
        radio_->end();
        paused_ = true;
      }
    };
  }
  ~SessionPause() { reporter_.before_wait = nullptr; }
  SessionPause(const SessionPause&) = delete;
  SessionPause& operator=(const SessionPause&) = delete;

  // What the new session compares, read while the first one is open: the tracking block's
  // checksum besides the prepared bytes. False (said) when it cannot be read.
  bool remember(SerialPort& port, const RadioImage& prepared) {
    if (radio_ == nullptr) return true;
    prepared_ = prepared;
    std::array<std::uint8_t, IMAGE_SIZE> seen = prepared.bytes;
    const int checksum_at = static_cast<int>(image_map::tracking.offset + CHECKSUM_BYTE);
    if (!link_ok(reporter_, radio_read_block(port, checksum_at, 1, seen.data(), RADIO_CHAR_TIMEOUT)))
      return false;
    identity_ = radio_identity_of(reporter_.outcome.identification, seen);
    return true;
  }

  // The radio awake again in a session of its own, and the one that was read; true at once
  // when the session never ended. Otherwise every failure has been said.
  bool resume() {
    if (!paused_) return true;
    if (reporter_.stopping()) return false;
    RadioSession& radio = *radio_;
    if (!link_ok(reporter_, radio.reopen()) ||
        !link_ok(reporter_, radio.handshake()) ||
        !link_ok(reporter_, radio.confirm(identity_)))
      return false;
    RadioImage again;
    if (!link_ok(reporter_, radio_prepare_reads(radio.port(), again.bytes.data()))) return false;
    for (const MemoryRange& r : PREPARED_READS) {
      const auto from = static_cast<std::ptrdiff_t>(r.address);
      const auto to = from + static_cast<std::ptrdiff_t>(r.count);
      if (!std::equal(again.bytes.begin() + from, again.bytes.begin() + to, prepared_.bytes.begin() + from)) {
        radio.refuse_other_radio();
        reporter_.outcome.link = radio.port().failure(LinkError::other_radio);
        return false;
      }
    }
    paused_ = false;
    return true;
  }

 private:
  Reporter& reporter_;
  RadioSession* radio_;
  bool paused_ = false;
  RadioIdentity identity_;
  RadioImage prepared_;
};

}  // namespace

const RadioOutcome& programming_session(Reporter& reporter, StepQuestions& questions,
                                        const StepSetup& setup, SerialPort& port,
                                        PersonalityRecord& record, const LoadResult& loaded) {
  RadioOutcome& outcome = reporter.outcome;
  TransferControl wake_control;
  wake_control.cancel = reporter.stop;
  RadioImage image;
  std::array<std::uint8_t, IMAGE_SIZE> readback{};
  char* identification = outcome.identification;
  SessionPause pause(reporter, setup.radio);
  const auto now = [&setup] { return setup.local_time ? setup.local_time() : local_now(); };

  reporter.enter(RadioPhase::wake);
  if (!link_ok(reporter, prepare_radio(port, image.bytes.data(), identification, &wake_control)))
    return outcome;
  // The layout and every check below follow from the identification: without one nothing
  // is written.
  if (!link_ok(reporter, radio_require_identification(port, identification))) return outcome;
  if (!pause.remember(port, image)) return outcome;
  reporter.enter(RadioPhase::read);
  if (stop_requested(reporter)) return outcome;

  if (compatibility_check(reporter, questions, record, image, radio_code(identification)) == Verdict::stop)
    return outcome;

  // The layout depends on the radio, and the levels on its tracking data: check again with
  // both before building.
  const ConstBlock tracking = std::as_const(image).block(image_map::TRACKING_BLOCK);
  if (const auto reasons = check_personality(record, identification, tracking); !reasons.empty()) {
    show_refusal(reporter, reasons);
    return outcome;
  }
  if (stop_requested(reporter)) return outcome;
  outcome.backup_path = setup.backup_path;
  if (setup.name_backup) outcome.backup_path = setup.name_backup(identification, now());
  if (!outcome.backup_path.empty() && (!pause.resume() || !back_up_radio(reporter, port)))
    return outcome;

  outcome.started = now();
  show(reporter, "Building radio personality", LINK_STANDBY);
  build_image(record, image, identification, outcome.started,
              [&reporter](const char* text) { show(reporter, text, LINK_WAIT_KEY); });
  if (stop_requested(reporter)) return outcome;

  if (!pause.resume()) return outcome;
  reporter.enter(RadioPhase::write);
  show(reporter, "Writing radio personality", LINK_STANDBY);
  ProgressBox writing(reporter, port, "Writing radio personality", Counts::blocks);
  const TransferControl write_control = writing.control(reporter.stop);
  const LinkFailure written =
      radio_write_image(port, image.bytes.data(), IMAGE_LENGTH, &write_control);
  // The progress counts the blocks before each one goes out; a block that failed to send
  // is not counted as sent.
  outcome.blocks_sent = written.ok() ? static_cast<int>(RADIO_BLOCK_COUNT) : writing.done();
  if (!link_ok(reporter, written)) {
    if (written == LinkError::cancelled) return outcome;
    const std::string failed = "Writing failed: the radio may hold a partial image.";
    reporter.fail(OutcomeKind::write_failed, failed,
                  restore_hint(reporter, setup, failed, "Check connections and program it again."));
    return outcome;
  }
  outcome.write_finished = true;

  reporter.enter(RadioPhase::verify);
  show(reporter, "Verifying radio personality", LINK_STANDBY);
  ProgressBox verifying(reporter, port, "Verifying radio personality", Counts::bytes);
  const TransferControl verify_control = verifying.control(reporter.stop);
  const LinkFailure verified = verify_radio(port, image.bytes.data(), readback.data(),
                                            IMAGE_LENGTH, &verify_control);
  if (!link_ok(reporter, verified)) {
    if (verified == LinkError::cancelled) return outcome;
    std::string failed = "Verify failed: the radio could not be read back.";
    if (verified == LinkError::mismatch) {
      const ImageDifference d = first_difference(image.bytes, readback).value_or(ImageDifference{});
      failed = "Verify failed at " + difference_text(d) + ".";
    }
    reporter.fail(OutcomeKind::verify_failed, failed,
                  restore_hint(reporter, setup, failed, unverified_advice(reporter)));
    return outcome;
  }
  outcome.verified = true;
  outcome.kind = OutcomeKind::verified;
  outcome.said.clear();
  if (!setup.stamp) return outcome;

  // A verified radio gets its stamp even when a stop came during the last bytes: the file
  // then tells the truth about the radio.
  stamp_programmed(record, identification, outcome.started);
  const SaveResult saved = stamp_personality_file(setup.personality_path, loaded, record, [&] {
    show(reporter, "Waiting for another program to let go of the personality file.", LINK_STANDBY,
         text_printf("The radio is programmed; the stamp waits up to %d seconds.",
                     FILE_LOCK_WAIT_MS / 1000).c_str());
  });
  outcome.stamped = saved.ok;
  if (!saved.ok) {
    outcome.file = saved.error;
    reporter.fail(OutcomeKind::stamp_failed, "Radio programmed, but the file could not be stamped:",
                  text_printf("%.54s", save_error_text(saved.error)));
  }
  return outcome;
}

void show_stopped(Reporter& reporter) {
  RadioOutcome& outcome = reporter.outcome;
  outcome.stop_signal = stop_signal_of(reporter);
  const std::string cause = stop_signal_name(outcome.stop_signal);
  const int total = static_cast<int>(RADIO_BLOCK_COUNT);
  const auto say = [&](const std::string& text, const std::string& second) {
    outcome.kind = OutcomeKind::stopped;
    outcome.said = outcome_text(text, second);
    // Nothing waits after a stop, whatever asked for it: the result line repeats the box on
    // standard error once the screen is closed.
    const bool box = !reporter.line_mode && !reporter.sink;
    reporter.say(text.c_str(), LINK_STANDBY,
                 (box ? fit_second_line(reporter, text, second) : second).c_str());
  };
  if (reporter.fleet) {
    // The fleet's row says how much of the radio was written, the summary what became of
    // the file.
    const std::string stopped = "Stopped by " + cause + ".";
    if (outcome.blocks_sent == 0) say(stopped, "0 blocks sent: the radio is unchanged.");
    else if (!outcome.write_finished) say(stopped, "Partial image: program it again.");
    else say(stopped, "Program it again before use.");
    return;
  }
  if (outcome.blocks_sent == 0) {
    say(text_printf("Stopped by %s before writing. File not changed.", cause.c_str()),
        "0 blocks sent: the radio is unchanged.");
  } else if (!outcome.write_finished) {
    say(text_printf("Stopped by %s: %d of %d blocks sent.", cause.c_str(), outcome.blocks_sent, total),
        "Partial image: program it again. File not changed.");
  } else {
    say(text_printf("Stopped by %s: all %d blocks sent, not verified.", cause.c_str(), total),
        "Program it again before use. File not changed.");
  }
}
