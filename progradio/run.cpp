#include "progradio/run.h"

#include <grp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/device_text.h"
#include "common/file_util.h"
#include "common/personality.h"
#include "common/settings.h"
#include "common/state_files.h"
#include "common/stop_signals.h"
#include "common/text.h"
#include "image/layout.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "image/tracking_block.h"
#include "link/backend/posix_serial.h"
#include "link/link_events.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "link/radio_session.h"
#include "link/transfer.h"
#include "link/transfer_time.h"
#include "image/check.h"
#include "progradio/fleet.h"
#include "image/builder.h"
#include "progradio/radio_steps.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

constexpr int IMAGE_LENGTH = static_cast<int>(IMAGE_SIZE);
constexpr const char* QUESTION_TAIL = " do not match.  Overwrite? ( Y or N )";

void show(Reporter& reporter, const char* text, int mode, const char* second = nullptr) {
  reporter.say(text, mode, second);
}


// What ends the run without programming the radio: the outcome, then the message that
// waits for the technician.
void fail(Reporter& reporter, const std::string& text, const std::string& second = {}) {
  reporter.outcome = outcome_text(text, second);
  show(reporter, text.c_str(), MSG_CONTINUE, second.empty() ? nullptr : second.c_str());
}

bool stop_requested(Reporter& reporter) { return reporter.stopping(); }

std::string stop_cause(Reporter& reporter) {
  const int sig = reporter.stop_signal != nullptr ? reporter.stop_signal->load() : 0;
  return stop_signal_name(sig != 0 ? sig : SIGINT);
}

// A second line cut to what fits inside the box's frame below `first`.
std::string fit_second_line(const std::string& first, std::string second) {
  const auto room = static_cast<std::size_t>(message_box_second_room(first.c_str()));
  if (second.size() > room) second.resize(room);
  return second;
}

// Asks a yes/no question with a second line saying what was found. On the screen: a
// standby box, then keys until Y, y, N or n. In line mode: the answer given on the command
// line, and without one a refusal. A stop request answers no, also one that came before
// the question: then it is not asked at all.
bool ask_overwrite(Reporter& reporter, const char* subject, const std::string& found, Answer answer) {
  if (stop_requested(reporter)) return false;
  const std::string question = std::string(subject) + QUESTION_TAIL;
  const std::string second = fit_second_line(question, found);
  if (reporter.line_mode) {
    show(reporter, question.c_str(), MSG_STANDBY, second.c_str());
    if (answer == Answer::ask) {
      fail(reporter, std::string(subject) + " do not match:", "not programmed without --yes.");
      return false;
    }
    show(reporter, answer == Answer::yes ? "Answered Y (--yes)." : "Answered N (--no).", MSG_STANDBY);
    if (answer == Answer::no)
      reporter.outcome = std::string(subject) + " do not match; answered N (--no).";
    else
      reporter.overwritten = std::string(subject) + " did not match, overwritten (--yes): " + found;
    return answer == Answer::yes;
  }
  // The radio leaves programming mode while the question waits; the box asks for the
  // answer, it does not say "Please standby.".
  if (reporter.before_wait) reporter.before_wait();
  show(reporter, question.c_str(), MSG_YES_NO, second.c_str());
  // Only a key pressed while the question can be seen answers it.
  key_discard_typeahead();
  for (;;) {
    const int key = key_read();
    if (stop_requested(reporter)) return false;
    if (key == 'Y' || key == 'y') {
      reporter.overwritten = std::string(subject) + " did not match, overwritten (Y): " + found;
      return true;
    }
    if (key == 'N' || key == 'n') {
      reporter.outcome = std::string(subject) + " do not match; answered N.";
      return false;
    }
  }
}

enum class Verdict { go_on, stop };

std::string band_text(int band) {
  const BandInfo* info = band_info(band);
  if (info == nullptr) return text_printf("band %d", band);
  return text_printf("%c (%s)", info->letter, info->range);
}

Verdict band_check(Reporter& reporter, const PersonalityRecord& record, const RadioImage& image, Answer answer) {
  const TrackingPresence tracking = tracking_presence(image.block(image_map::TRACKING_BLOCK));
  if (!tracking.present) {
    fail(reporter, "Radio must have Tracking Data");
    return Verdict::stop;
  }
  if (!tracking.complete) {
    reporter.tracking_doubtful = true;
    if (!reporter.line_mode) key_discard_typeahead();  // the warning is read before the write
    show(reporter, TRACKING_DOUBT_TEXT, MSG_CONTINUE);
  }
  if (stop_requested(reporter)) return Verdict::stop;

  const auto band = band_for_letter(static_cast<char>(image[hdr::band_letter.offset]));
  if (band && *band != record.band) {
    const std::string found = "Radio band " + band_text(*band) + ", file " + band_text(record.band) + ".";
    return ask_overwrite(reporter, "Frequency ranges", found, answer) ? Verdict::go_on : Verdict::stop;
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

// Do radio and personality belong together? Asks the user where they disagree.
Verdict compatibility_check(Reporter& reporter, const PersonalityRecord& record,
                            const RadioImage& image, int code, Answer answer) {
  const RadioKind radio = radio_kind(code, image);
  auto ask_types = [&] {
    const std::string found = text_printf("Radio is %s (code %d), file is %s.", type_name(radio),
                                          code, type_name(record.radio_type));
    return ask_overwrite(reporter, "Radio types", found, answer) ? Verdict::go_on : Verdict::stop;
  };
  if (record.radio_type == RADIO_STANDARD) {
    if (takes_standard_personality(code)) return band_check(reporter, record, image, answer);
    if (radio != RadioKind::standard) return ask_types();
    // A Standard radio of a code nothing more is known of: the kinds agree, so say why.
    const std::string found =
        text_printf("Radio code %d is not known to take a Standard file.", code);
    return ask_overwrite(reporter, "Radio types", found, answer) ? Verdict::go_on : Verdict::stop;
  }
  if (radio == RadioKind::standard) return ask_types();
  if (radio == RadioKind::scan && record.radio_type == RADIO_SYSTEM) return ask_types();
  if (radio == RadioKind::system && record.radio_type == RADIO_SCAN) return ask_types();
  return band_check(reporter, record, image, answer);
}

}  // namespace

std::string progress_line(const char* title, int done, int total, const TransferTimes& times) {
  return text_printf("%s: %d of %d blocks, %s", title, done, total, transfer_times_text(times).c_str());
}

std::string outcome_text(const std::string& text, const std::string& second) {
  return second.empty() ? text : text + " " + second;
}

std::string radio_result(const Reporter& reporter, const Session& session) {
  const int total = static_cast<int>(RADIO_BLOCK_COUNT);
  std::string result;
  if (session.verified) {
    result = "verified";
  } else {
    if (session.blocks_sent == 0) result = "not written";
    else if (!session.write_finished)
      result = text_printf("partly written: %d of %d blocks", session.blocks_sent, total);
    else result = "written, not verified";
    result += "; " + (reporter.outcome.empty() ? std::string("stopped") : reporter.outcome);
  }
  const auto note = [&result](const std::string& more) {
    result += (result.ends_with('.') ? " " : "; ") + more;
  };
  if (session.blocks_sent > 0) {
    if (reporter.tracking_doubtful) note(TRACKING_DOUBT_TEXT);
    if (!reporter.overwritten.empty()) note(reporter.overwritten);
  }
  return result;
}

void Reporter::say(const char* text, int mode, const char* second) {
  if (sink) {
    sink(text, mode, second);
    return;
  }
  const bool attention = mode == MSG_CONTINUE;
  if (line_mode) {
    std::fprintf(err, "%s%s%s\n", text, second != nullptr && second[0] != '\0' ? " " : "",
                 second != nullptr ? second : "");
    std::fflush(err);
    return;
  }
  // Once a stop was asked for, nothing waits for a key any more.
  if (attention && stopping()) mode = MSG_STANDBY;
  if (mode == MSG_CONTINUE && before_wait) before_wait();
  message_box(MESSAGE_ATTR, text, mode, second);
}

void ReporterEvents::message(const char* text, int mode, const char* second) {
  std::string below = second != nullptr ? second : "";
  if (reporter.fleet)
    if (const auto at = below.find(PORT_CHOICE_HINT); at != std::string::npos)
      below.replace(at, std::strlen(PORT_CHOICE_HINT), FLEET_PORT_HINT);
  if (mode == LINK_WAIT_KEY) reporter.outcome = outcome_text(text, below);
  reporter.say(text, mode, second != nullptr ? below.c_str() : nullptr);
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
  reporter.refusal_reasons = reasons;
  const std::string more =
      reasons.size() > 1 ? text_printf(" (+%zu more)", reasons.size() - 1) : std::string();
  // A line has room for the first reason whole; the box has one line below its title, cut
  // at a word end before the count of the others. Every reason follows on standard error.
  std::string second = reasons.front() + more;
  if (!reporter.line_mode) {
    const auto room = static_cast<std::size_t>(message_box_second_room(REFUSAL_TEXT));
    second = fit_words(reasons.front(), room > more.size() ? room - more.size() : 0) + more;
  }
  fail(reporter, REFUSAL_TEXT, second);
  // The result line has room for the whole reason; a fleet's row says the radio was not
  // written and why.
  reporter.outcome = reporter.fleet ? "refused: " + reasons.front() + more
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
  ProgressBox(Reporter& reporter, const char* title, Counts counts)
      : reporter_(reporter),
        title_(title),
        scale_(counts == Counts::bytes ? static_cast<int>(RADIO_BLOCK_SIZE) : 1),
        timer_(counts == Counts::bytes ? TransferKind::read_bytes : TransferKind::write_blocks) {}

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
    show(reporter_, title_, MSG_STANDBY, line.c_str());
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
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

bool backup_is_directory(const std::string& path) {
  struct stat st {};
  return path.ends_with('/') || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::string backup_dir_problem(const std::string& dir) {
  const std::string name = name_for_line(dir);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return name + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return name + ": " + std::strerror(ENOTDIR);
  // A file without a name proves that one can be made there (a read-only mount, an ACL, a
  // server that squashes root); where the file system has no such files, the permissions.
  const int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe >= 0) {
    ::close(probe);
    return {};
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return name + ": " + std::strerror(errno);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return name + ": " + std::strerror(errno);
  return {};
}

namespace {

// The backup file must be new and its directory writable; said before the port is opened.
// A directory (or a name ending in '/') takes a new file named by port, radio and time.
bool backup_name_usable(Reporter& reporter, const std::string& path) {
  if (path.empty()) return true;
  if (backup_is_directory(path)) {
    if (const std::string problem = backup_dir_problem(path); !problem.empty()) {
      const std::string text = "The backup cannot be saved: radio left unchanged.";
      fail(reporter, text, reporter.line_mode ? problem : fit_second_line(text, problem));
      return false;
    }
    return true;
  }
  const int problem = new_file_problem(path);
  if (problem == EEXIST) {
    fail(reporter, "The backup file exists already: radio left unchanged.",
              fit_second_line("The backup file exists already: radio left unchanged.", path));
    return false;
  }
  if (problem != 0) {
    fail(reporter, "The backup cannot be saved: radio left unchanged.",
         reporter.line_mode ? name_for_line(path) + ": " + std::strerror(problem) : std::strerror(problem));
    return false;
  }
  return true;
}

// Reads the whole radio into the backup file before anything is written. False when the
// read or the save failed (no backup, no write) or a stop came.
bool back_up_radio(Reporter& reporter, const ProgramRun& run, SerialPort& port,
                   Session& session) {
  show(reporter, "Reading radio for backup", MSG_STANDBY);
  ProgressBox reading(reporter, "Reading radio for backup", Counts::bytes);
  const TransferControl control = reading.control(run.stop);
  std::array<std::uint8_t, IMAGE_SIZE> memory{};
  port_flush(port);  // what the radio sent before is not memory contents
  const LinkError read =
      radio_read_memory(port, memory.data(), IMAGE_LENGTH, RADIO_CHAR_TIMEOUT, &control);
  if (read == LinkError::cancelled) return false;
  if (read != LinkError::none) {
    fail(reporter, "Backup failed: the radio could not be read.",
         reporter.fleet ? "Radio not written." : "Radio not written. File not changed.");
    return false;
  }
  if (const int error = create_file_atomically(session.backup_path, memory.data(), IMAGE_SIZE, 0666);
      error != 0) {
    // A line names the file; the box has room for the cause only.
    fail(reporter, "Backup not saved: radio not written.",
         reporter.line_mode ? name_for_line(session.backup_path) + ": " + file_error_text(error)
                            : text_printf("%.54s", file_error_text(error)));
    return false;
  }
  session.backed_up = true;
  return !stop_requested(reporter);
}

// What a failed verify says below its first line without a backup to put back. A fleet's
// radio says nothing of the file: the summary does, for all of them.
const char* unverified_advice(const Reporter& reporter) {
  return reporter.fleet ? "Program it again before use." : "Personality file not stamped.";
}

// What a failed write or verify says below its first line when a backup was made.
std::string restore_hint(Reporter& reporter, const Session& session,
                         const std::string& first,
                         const char* otherwise) {
  if (!session.backed_up) return otherwise;
  const std::string hint = "To put it back: radioimage write ";
  if (reporter.line_mode) {
    const std::string port = session.port_name.empty() ? "" : "--port " + session.port_name + " ";
    return hint + port + session.backup_path;
  }
  // The box has room for the file's name; the result line gives the whole command.
  const auto slash = session.backup_path.rfind('/');
  return fit_second_line(first, hint + session.backup_path.substr(slash == std::string::npos ? 0 : slash + 1));
}

}  // namespace

int log_programming_run(Reporter& reporter, const ProgramRun& run, const Session& session,
                        const PersonalityRecord& record, const std::string& port) {
  ProgrammingLogEntry e;
  e.when = std::time(nullptr);
  e.program = "progradio";
  e.port = port;
  e.identification = session.identification;
  e.serial = std::string(field_text(record.serial));
  e.software = session.identification;
  e.file = log_file_name(run.personality_path);
  // What happened to the radio, and of the file only whether it was stamped from it.
  e.result = radio_result(reporter, session);
  if (session.verified && !session.stamped)
    e.result.insert(std::strlen("verified"), ", file not stamped");
  // The log keeps every reason of a refusal, not just the first.
  if (!reporter.refusal_reasons.empty() && session.blocks_sent == 0) {
    e.result = "not written; refused:";
    for (const std::string& reason : reporter.refusal_reasons) e.result += " " + reason + ";";
    e.result.pop_back();
  }
  if (session.backed_up) e.result += "; backup " + session.backup_path;
  return append_programming_log(e);
}

namespace {

// The single run's radio session across the boxes that wait for the technician: the first
// such box ends the session ("G9"); before the radio is read or written again a new one is
// opened, and it goes on only with the radio that was read: the same identification,
// header, tracking block with its checksum (RadioSession::confirm) and prepared bytes.
class SessionPause {
 public:
  SessionPause(Reporter& reporter, Session& session) : reporter_(reporter), session_(session) {
    if (session_.radio == nullptr) return;
    reporter_.before_wait = [this] {
      if (session_.radio->is_open()) {
        session_.radio->end();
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
    if (session_.radio == nullptr) return true;
    prepared_ = prepared;
    std::array<std::uint8_t, IMAGE_SIZE> seen = prepared.bytes;
    const int checksum_at = static_cast<int>(image_map::tracking.offset + CHECKSUM_BYTE);
    if (radio_read_block(port, checksum_at, 1, seen.data(), RADIO_CHAR_TIMEOUT) != LinkError::none)
      return false;
    identity_ = radio_identity_of(session_.identification, seen);
    return true;
  }

  // The radio awake again in a session of its own, and the one that was read; true at once
  // when the session never ended. Otherwise every failure has been said.
  bool resume(const std::atomic<bool>* stop) {
    if (!paused_) return true;
    if (stop != nullptr && stop->load()) return false;
    RadioSession& radio = *session_.radio;
    if (radio.reopen() != LinkError::none || radio.handshake() != LinkError::none ||
        radio.confirm(identity_) != LinkError::none)
      return false;
    RadioImage again;
    if (radio_prepare_reads(radio.port(), again.bytes.data()) != LinkError::none) return false;
    for (const MemoryRange& r : PREPARED_READS) {
      const auto from = static_cast<std::ptrdiff_t>(r.address);
      const auto to = from + static_cast<std::ptrdiff_t>(r.count);
      if (!std::equal(again.bytes.begin() + from, again.bytes.begin() + to, prepared_.bytes.begin() + from)) {
        radio.refuse_other_radio();
        return false;
      }
    }
    paused_ = false;
    return true;
  }

 private:
  Reporter& reporter_;
  Session& session_;
  bool paused_ = false;
  RadioIdentity identity_;
  RadioImage prepared_;
};

}  // namespace

void programming_session(Reporter& reporter, const ProgramRun& run, SerialPort& port,
                         PersonalityRecord& record, const LoadResult& loaded, Session& session,
                         bool stamp) {
  TransferControl wake_control;
  wake_control.cancel = run.stop;
  RadioImage image;
  std::array<std::uint8_t, IMAGE_SIZE> readback{};
  char* identification = session.identification;
  SessionPause pause(reporter, session);

  reporter.enter(RadioPhase::wake);
  if (prepare_radio(port, image.bytes.data(), identification, &wake_control) != LinkError::none)
    return;
  // The layout and every check below follow from the identification: without one nothing
  // is written.
  if (radio_require_identification(port, identification) != LinkError::none) return;
  if (!pause.remember(port, image)) return;
  reporter.enter(RadioPhase::read);
  if (stop_requested(reporter)) return;

  if (compatibility_check(reporter, record, image, radio_code(identification), run.answer) == Verdict::stop)
    return;

  // The layout depends on the radio, and the levels on its tracking data: check again with
  // both before building.
  const ConstBlock tracking = std::as_const(image).block(image_map::TRACKING_BLOCK);
  if (const auto reasons = check_personality(record, identification, tracking); !reasons.empty()) {
    show_refusal(reporter, reasons);
    return;
  }
  if (stop_requested(reporter)) return;
  if (!session.backup_dir.empty())
    session.backup_path = fleet_backup_path(session.backup_dir, session.port_name, identification,
                                            run.local_time ? run.local_time() : local_now());
  if (!session.backup_path.empty() &&
      (!pause.resume(run.stop) || !back_up_radio(reporter, run, port, session)))
    return;

  session.started = run.local_time ? run.local_time() : local_now();
  show(reporter, "Building radio personality", MSG_STANDBY);
  build_image(record, image, identification, session.started,
              [&reporter](const char* text) { show(reporter, text, MSG_CONTINUE); });
  if (stop_requested(reporter)) return;

  if (!pause.resume(run.stop)) return;
  reporter.enter(RadioPhase::write);
  show(reporter, "Writing radio personality", MSG_STANDBY);
  ProgressBox writing(reporter, "Writing radio personality", Counts::blocks);
  const TransferControl write_control = writing.control(run.stop);
  const LinkError written =
      radio_write_image(port, image.bytes.data(), IMAGE_LENGTH, &write_control);
  // The progress counts the blocks before each one goes out; a block that failed to send
  // is not counted as sent.
  session.blocks_sent = written == LinkError::none ? static_cast<int>(RADIO_BLOCK_COUNT) : writing.done();
  if (written == LinkError::cancelled) return;
  if (written != LinkError::none) {
    fail(reporter, "Writing failed: the radio may hold a partial image.",
              restore_hint(reporter, session, "Writing failed: the radio may hold a partial image.",
                           "Check connections and program it again."));
    return;
  }
  session.write_finished = true;

  reporter.enter(RadioPhase::verify);
  show(reporter, "Verifying radio personality", MSG_STANDBY);
  ProgressBox verifying(reporter, "Verifying radio personality", Counts::bytes);
  const TransferControl verify_control = verifying.control(run.stop);
  const LinkError verified = verify_radio(port, image.bytes.data(), readback.data(),
                                          IMAGE_LENGTH, &verify_control);
  if (verified == LinkError::cancelled) return;
  if (verified != LinkError::none) {
    if (verified != LinkError::mismatch) {
      fail(reporter, "Verify failed: the radio could not be read back.",
                restore_hint(reporter, session, "Verify failed: the radio could not be read back.",
                             unverified_advice(reporter)));
      return;
    }
    const ImageDifference d = first_difference(image.bytes, readback).value_or(ImageDifference{});
    const std::string failed = "Verify failed at " + difference_text(d) + ".";
    fail(reporter, failed, restore_hint(reporter, session, failed, unverified_advice(reporter)));
    return;
  }
  session.verified = true;
  if (!stamp) return;

  // A verified radio gets its stamp even when a stop came during the last bytes: the file
  // then tells the truth about the radio.
  stamp_programmed(record, identification, session.started);
  const SaveResult saved = stamp_personality_file(run.personality_path, loaded, record);
  session.stamped = saved.ok;
  if (!saved.ok) {
    fail(reporter, "Radio programmed, but the file could not be stamped:",
              text_printf("%.54s", save_error_text(saved.error)));
  }
}

void show_stopped(Reporter& reporter, const Session& session) {
  const std::string cause = stop_cause(reporter);
  const int total = static_cast<int>(RADIO_BLOCK_COUNT);
  const auto say = [&](const std::string& text, const std::string& second) {
    reporter.outcome = outcome_text(text, second);
    if (reporter.line_mode || reporter.sink) {
      reporter.say(text.c_str(), MSG_STANDBY, second.c_str());
      return;
    }
    // Nothing waits after a stop, whatever asked for it: the result line repeats the box on
    // standard error once the screen is closed.
    message_box(MESSAGE_ATTR, text.c_str(), MSG_STANDBY, fit_second_line(text, second).c_str());
  };
  if (reporter.fleet) {
    // The fleet's row says how much of the radio was written, the summary what became of
    // the file.
    const std::string stopped = "Stopped by " + cause + ".";
    if (session.blocks_sent == 0) say(stopped, "0 blocks sent: the radio is unchanged.");
    else if (!session.write_finished) say(stopped, "Partial image: program it again.");
    else say(stopped, "Program it again before use.");
    return;
  }
  if (session.blocks_sent == 0) {
    say(text_printf("Stopped by %s before writing. File not changed.", cause.c_str()),
        "0 blocks sent: the radio is unchanged.");
  } else if (!session.write_finished) {
    say(text_printf("Stopped by %s: %d of %d blocks sent.", cause.c_str(), session.blocks_sent, total),
        "Partial image: program it again. File not changed.");
  } else {
    say(text_printf("Stopped by %s: all %d blocks sent, not verified.", cause.c_str(), total),
        "Program it again before use. File not changed.");
  }
}

namespace {

void print_result(Reporter& reporter, const ProgramRun& run, const Session& session,
                  const PersonalityRecord& record,
                  const std::string& port) {
  // One line whatever the file is called.
  const std::string file = name_for_line(run.personality_path);
  if (session.stamped) {
    std::fprintf(run.out,
                 "progradio: %s programmed on %s: radio %s, serial %s, software revision %.3s, "
                 "verified, stamped %s%s%s\n",
                 file.c_str(), port.c_str(), session.identification,
                 std::string(field_text(record.serial)).c_str(), session.identification,
                 std::string(field_text(record.programmed_date)).c_str(),
                 reporter.tracking_doubtful ? "; " : "",
                 reporter.tracking_doubtful ? TRACKING_DOUBT_TEXT : "");
    std::fflush(run.out);
    return;
  }
  const std::string message = reporter.outcome.empty() ? "stopped" : reporter.outcome;
  // A port on a serial server is named: which of the depot's radios it was is not plain
  // from the message alone, as it is with the cable in one's hand.
  if (is_network_device_text(port))
    std::fprintf(run.err, "progradio: %s not programmed on %s: %s\n", file.c_str(), port.c_str(),
                 message.c_str());
  else
    std::fprintf(run.err, "progradio: %s not programmed: %s\n", file.c_str(), message.c_str());
  if (reporter.refusal_reasons.size() > 1 ||
      (!reporter.refusal_reasons.empty() && reporter.refusal_reasons.front().size() > 50)) {
    for (const std::string& r : reporter.refusal_reasons) std::fprintf(run.err, "  %s\n", r.c_str());
  }
  if (session.open_error == LinkError::permission_denied) print_group_hint(run.err, port);
  std::fflush(run.err);
}

}  // namespace

std::unique_ptr<PortTrace> open_trace(std::FILE* err, const std::string& path) {
  std::string error;
  std::unique_ptr<PortTrace> trace = PortTrace::create(path, "progradio", error);
  if (!trace) {
    std::fprintf(err, "progradio: --trace: %s\n", error.c_str());
    std::fflush(err);
  }
  return trace;
}

void finish_trace(std::FILE* err, PortTrace* trace) {
  if (trace == nullptr) return;
  if (const std::string failure = trace->finish(); !failure.empty()) {
    std::fprintf(err, "progradio: warning: the trace %s could not be written whole: %s\n",
                 trace->name().c_str(), failure.c_str());
    std::fflush(err);
  }
}

void print_group_hint(std::FILE* err, const std::string& port) {
  // Serial devices belong to a group (dialout on Debian) whose members may open them. A
  // device its group may not open for reading and writing has no such group to join.
  struct stat st {};
  const bool known = ::stat(port.c_str(), &st) == 0;
  if (known && (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return;
  const group* g = known ? ::getgrgid(st.st_gid) : nullptr;
  const std::string name = g != nullptr ? g->gr_name : "dialout";
  std::fprintf(err,
               "progradio: %s belongs to the group %s; add yourself to it "
               "(sudo usermod -aG %s $USER) and log in again\n",
               port.c_str(), name.c_str(), name.c_str());
}

int progradio_run(const ProgramRun& run) {
  // Everything the run reports, and what the result line repeats: state of this run only.
  Reporter reporter;
  reporter.line_mode = run.line_mode;
  reporter.err = run.err;
  reporter.stop = run.stop;
  reporter.stop_signal = run.stop_signal;

  // The trace file is opened before anything else, so that one that cannot be written stops
  // the run before the radio is touched.
  std::unique_ptr<PortTrace> trace;
  if (!run.trace_path.empty() && !(trace = open_trace(run.err, run.trace_path)))
    return EXIT_NO_PERSONALITY;

  if (!run.line_mode && !ui_start()) {
    std::fprintf(run.err,
                 "progradio: cannot start the screen on this terminal; --batch runs without "
                 "it\n");
    struct stat st {};
    return ::stat(run.personality_path.c_str(), &st) != 0 ? EXIT_NO_PERSONALITY : EXIT_NO_TERMINAL;
  }
  ReporterEvents events(reporter);
  const auto close_screen = [&] {
    if (!run.line_mode) ui_stop();
  };

  struct stat st {};
  if (::stat(run.personality_path.c_str(), &st) != 0) {
    fail(reporter, "Personality does not exist.");
    close_screen();
    std::fprintf(run.err, "progradio: %s: Personality does not exist.\n",
                 name_for_line(run.personality_path).c_str());
    return EXIT_NO_PERSONALITY;
  }

  const ProgSettings settings = load_settings_progradio(run.program_dir);
  auto record = std::make_unique<PersonalityRecord>();
  std::memset(record.get(), 0, sizeof *record);
  const LoadResult loaded = load_personality(run.personality_path, *record, OpenFor::update);

  Session session;
  bool reached_radio = false;
  std::vector<std::string> reasons;
  if (refuse_record(loaded, *record, "", reasons)) {
    show_refusal(reporter, reasons);
  } else if (!backup_name_usable(reporter, run.backup_path)) {
    // Refused before the radio is touched.
  } else if (stop_requested(reporter)) {
    // Stopped before the port was opened: nothing to end.
  } else if (!ui_wait_visible()) {
    // Nothing reaches the radio while the technician cannot see the screen; the wait for
    // a large enough terminal ended without one.
    if (!stop_requested(reporter))
      reporter.outcome = "The screen could not be shown; the radio was not touched.";
  } else {
    // The session ends before anything else, so the radio leaves programming mode even
    // when the technician walks away from the message that follows.
    RadioSession radio({.port = settings.port, .events = &events, .device = run.device,
                        .stop = run.stop, .trace = trace.get()});
    session.open_error = radio.open_error();
    if (radio.is_open()) {
      reached_radio = true;
      session.port_name = posix_serial_path(settings.port);
      if (backup_is_directory(run.backup_path)) session.backup_dir = run.backup_path;
      else session.backup_path = run.backup_path;
      if (!run.line_mode) session.radio = &radio;
      programming_session(reporter, run, radio.port(), *record, loaded, session, true);
    }
  }
  // A verified radio was programmed, stop or not; its outcome has been shown already.
  if (stop_requested(reporter) && !session.verified) show_stopped(reporter, session);
  const int log_error =
      reached_radio ? log_programming_run(reporter, run, session, *record, posix_serial_path(settings.port)) : 0;
  close_screen();
  print_result(reporter, run, session, *record, posix_serial_path(settings.port));
  if (session.backed_up && !session.verified && session.blocks_sent > 0)
    std::fprintf(run.err,
                 "progradio: the radio as it was is in %s; to put it back: radioimage write "
                 "--port %s %s\n",
                 name_for_line(session.backup_path).c_str(), posix_serial_path(settings.port).c_str(),
                 name_for_line(session.backup_path).c_str());
  if (log_error != 0)
    std::fprintf(run.err, "progradio: warning: the programming log could not be written: %s\n",
                 std::strerror(log_error));
  finish_trace(run.err, trace.get());
  return session.stamped ? EXIT_PROGRAMMED : EXIT_NOT_PROGRAMMED;
}
