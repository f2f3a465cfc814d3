#include "progradio/run.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/device_text.h"
#include "platform/file_util.h"
#include "common/personality.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/users.h"
#include "link/port_trace.h"
#include "link/radio_session.h"
#include "progradio/fleet.h"
#include "progradio/radio_steps.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

// The single run's screen: the message box, and the keys typed so far thrown away.
class ScreenBox : public StepBox {
 public:
  void show(const char* text, int mode, const char* second) override {
    message_box(MESSAGE_ATTR, text, mode, second);
  }
  void discard_typeahead() override { key_discard_typeahead(); }
};

// The screen's answers: the question in a box that asks for Y or N (it does not say
// "Please standby."), then keys until Y, y, N or n; a stop request ends the wait.
class KeyAnswers : public StepQuestions {
 public:
  explicit KeyAnswers(const std::atomic<bool>* stop) : stop_(stop) {}
  Reply overwrite(const OverwriteQuestion& question) override {
    message_box(MESSAGE_ATTR, question.text.c_str(), MSG_YES_NO, question.second.c_str());
    // Only a key pressed while the question can be seen answers it.
    key_discard_typeahead();
    for (;;) {
      const int key = key_read();
      if (stop_ != nullptr && stop_->load()) return {Reply::stopped};
      if (key == 'Y' || key == 'y') return {Reply::yes};
      if (key == 'N' || key == 'n') return {Reply::no};
    }
  }

 private:
  const std::atomic<bool>* stop_;
};

void print_result(const ProgramRun& run, const RadioOutcome& outcome,
                  const PersonalityRecord& record, const std::string& port) {
  // One line whatever the file is called.
  const std::string file = name_for_line(run.personality_path);
  if (outcome.stamped) {
    std::fprintf(run.out,
                 "progradio: %s programmed on %s: radio %s, serial %s, software revision %.3s, "
                 "verified, stamped %s%s%s\n",
                 file.c_str(), port.c_str(), outcome.identification,
                 std::string(field_text(record.serial)).c_str(), outcome.identification,
                 std::string(field_text(record.programmed_date)).c_str(),
                 outcome.tracking_doubtful ? "; " : "",
                 outcome.tracking_doubtful ? TRACKING_DOUBT_TEXT : "");
    std::fflush(run.out);
    return;
  }
  if (outcome.verified) {
    // The radio holds the personality; only the file's stamp is missing.
    std::fprintf(run.err, "progradio: %s programmed on %s and verified, but not stamped: %s\n",
                 file.c_str(), port.c_str(), outcome_reason(outcome).c_str());
  } else if (is_network_device_text(port)) {
    // A port on a serial server is named: which of the depot's radios it was is not plain
    // from the message alone, as it is with the cable in one's hand.
    std::fprintf(run.err, "progradio: %s not programmed on %s: %s\n", file.c_str(), port.c_str(),
                 outcome_reason(outcome).c_str());
  } else {
    std::fprintf(run.err, "progradio: %s not programmed: %s\n", file.c_str(),
                 outcome_reason(outcome).c_str());
  }
  if (outcome.reasons.size() > 1 ||
      (!outcome.reasons.empty() && outcome.reasons.front().size() > 50)) {
    for (const std::string& r : outcome.reasons) std::fprintf(run.err, "  %s\n", r.c_str());
  }
  if (outcome.link.error == LinkError::permission_denied) print_group_hint(run.err, port);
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

int progradio_exit_status(const RadioOutcome& outcome) {
  if (outcome.stamped) return EXIT_PROGRAMMED;
  return outcome.kind == OutcomeKind::no_personality ? EXIT_NO_PERSONALITY : EXIT_NOT_PROGRAMMED;
}

void print_group_hint(std::FILE* err, const std::string& port) {
  // Serial devices belong to a group (dialout on Debian) whose members may open them. A
  // device its group may not open for reading and writing has no such group to join.
  const FileStatus st = file_status(port);
  if (st.exists() && (st.permissions & GROUP_READ_WRITE) != GROUP_READ_WRITE) return;
  const std::string name =
      (st.exists() ? group_name(st.group) : std::nullopt).value_or("dialout");
  std::fprintf(err,
               "progradio: %s belongs to the group %s; add yourself to it "
               "(sudo usermod -aG %s $USER) and log in again\n",
               port.c_str(), name.c_str(), name.c_str());
}

int progradio_run(const ProgramRun& run) {
  // Everything the run reports, and what the result line repeats: state of this run only.
  ScreenBox box;
  Reporter reporter;
  reporter.line_mode = run.line_mode;
  reporter.err = run.err;
  reporter.box = run.line_mode ? nullptr : &box;
  reporter.second_room = message_box_second_room;
  reporter.stop = run.stop;
  reporter.stop_signal = run.stop_signal;
  KeyAnswers keys(run.stop);
  OptionAnswers options(reporter, run.answer);
  StepQuestions& questions = run.line_mode ? static_cast<StepQuestions&>(options) : keys;
  const RadioOutcome& outcome = reporter.outcome;

  // The trace file is opened before anything else, so that one that cannot be written stops
  // the run before the radio is touched.
  std::unique_ptr<PortTrace> trace;
  if (!run.trace_path.empty() && !(trace = open_trace(run.err, run.trace_path)))
    return EXIT_NO_PERSONALITY;

  if (!run.line_mode && !ui_start()) {
    std::fprintf(run.err,
                 "progradio: cannot start the screen on this terminal; --batch runs without "
                 "it\n");
    return !file_status(run.personality_path).exists() ? EXIT_NO_PERSONALITY : EXIT_NO_TERMINAL;
  }
  ReporterEvents events(reporter);
  const auto close_screen = [&] {
    if (!run.line_mode) ui_stop();
  };

  if (!file_status(run.personality_path).exists()) {
    reporter.fail(OutcomeKind::no_personality, "Personality does not exist.");
    close_screen();
    std::fprintf(run.err, "progradio: %s: Personality does not exist.\n",
                 name_for_line(run.personality_path).c_str());
    return progradio_exit_status(outcome);
  }

  auto record = std::make_unique<PersonalityRecord>();
  std::memset(record.get(), 0, sizeof *record);
  const LoadResult loaded = load_personality(run.personality_path, *record, OpenFor::update);

  bool reached_radio = false;
  std::vector<std::string> reasons;
  if (refuse_record(loaded, *record, "", reasons)) {
    show_refusal(reporter, reasons);
  } else if (!backup_name_usable(reporter, run.backup_path)) {
    // Refused before the radio is touched.
  } else if (reporter.stopping()) {
    // Stopped before the port was opened: nothing to end.
  } else if (!ui_wait_visible()) {
    // Nothing reaches the radio while the technician cannot see the screen; the wait for
    // a large enough terminal ended without one.
    if (!reporter.stopping()) {
      reporter.outcome.kind = OutcomeKind::no_screen;
      reporter.outcome.said = "The screen could not be shown; the radio was not touched.";
    }
  } else {
    // The session ends before anything else, so the radio leaves programming mode even
    // when the technician walks away from the message that follows.
    RadioSession radio({.events = &events, .device = run.device, .wire = run.wire,
                        .stop = run.stop, .trace = trace.get(), .clock = run.clock});
    reporter.outcome.link = radio.open_failure();
    if (radio.is_open()) {
      reached_radio = true;
      StepSetup setup;
      setup.personality_path = run.personality_path;
      setup.local_time = run.local_time;
      setup.port_name = radio.port().device_name();
      if (backup_is_directory(run.backup_path))
        setup.name_backup = [&run, &setup](const char* identification, const std::tm& when) {
          return fleet_backup_path(run.backup_path, setup.port_name, identification, when);
        };
      else setup.backup_path = run.backup_path;
      if (!run.line_mode) setup.radio = &radio;
      programming_session(reporter, questions, setup, radio.port(), *record, loaded);
    }
  }
  // A verified radio was programmed, stop or not; its outcome has been shown already.
  if (reporter.stopping() && !outcome.verified) show_stopped(reporter);
  const int log_error =
      reached_radio ? log_programming_run(outcome, run.personality_path, *record, run.device.name) : 0;
  close_screen();
  print_result(run, outcome, *record, run.device.name);
  if (outcome.backed_up && !outcome.verified && outcome.blocks_sent > 0)
    std::fprintf(run.err,
                 "progradio: the radio as it was is in %s; to put it back: radioimage write "
                 "--port %s %s\n",
                 name_for_line(outcome.backup_path).c_str(), run.device.name.c_str(),
                 name_for_line(outcome.backup_path).c_str());
  if (log_error != 0)
    std::fprintf(run.err, "progradio: warning: the programming log could not be written: %s\n",
                 std::strerror(log_error));
  finish_trace(run.err, trace.get());
  return progradio_exit_status(outcome);
}
