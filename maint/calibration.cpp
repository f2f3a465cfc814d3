#include "maint/calibration.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/file_util.h"
#include "common/state_files.h"
#include "common/text.h"
#include "link/link_events.h"
#include "link/radio_session.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "link/transfer.h"
#include "link/transfer_time.h"
#include "maint/calibration_image.h"
#include "maint/channel_screen.h"
#include "maint/context.h"
#include "maint/screens.h"
#include "maint/write_back.h"
#include "screen/form.h"
#include "screen/keyboard.h"
#include "screen/window.h"

namespace {

constexpr int PAUSE_AFTER_FAILURE = 50;
constexpr int PAUSE_BEFORE_END = 30;
constexpr int CODE_YES = -36;
constexpr int CODE_NO = -35;

// What a notice box waits for.
enum class Wait {
  any_key,    // "Press enter to continue."; any key ends it
  yes_no,     // Y (1) or N (0); Esc and a stop request answer N
  go_or_back, // Enter goes on (1); Esc, F10 and a stop request go back (0)
};

// A box wider than the message box, for texts with a path in them: lines of text, then a
// prompt; the answer by `wait`.
int notice(const std::vector<std::string>& lines, Wait wait) {
  constexpr int COLS = 74, LEFT = 3, TOP = 8;
  const int rows = static_cast<int>(lines.size()) + 5;
  WindowPtr box(win_new(rows, COLS, TOP, LEFT));
  if (!box) return 0;
  win_overlay(screen_image, screen_backup);
  win_box(box.get(), ATTR_WHITE_ON_RED, BOX_SINGLE, 0, rows - 1, 0, COLS - 1);
  int row = 2;
  for (const std::string& line : lines) {
    std::string text = line;
    if (text.size() > COLS - 4) text = "..." + text.substr(text.size() - (COLS - 7));
    win_puts_at(box.get(), ATTR_YELLOW, row++, 2, text.c_str());
  }
  const char* prompt = wait == Wait::yes_no       ? "Press 'Y' to continue, 'N' to return."
                       : wait == Wait::go_or_back ? "Press enter to go on, Esc to cancel."
                                                  : "Press enter to continue.";
  win_puts_at(box.get(), ATTR_YELLOW, rows - 2, (COLS - static_cast<int>(std::strlen(prompt))) / 2,
              prompt);
  beep();
  win_refresh(box.get());
  // Each notice stands before a write (or answers whether one is made): a key typed before
  // it was shown does not end it.
  key_discard_typeahead();
  int answer = 1;
  while (wait != Wait::any_key) {
    const int key = key_read();
    const bool back = key == KEY_BACK || key == KEY_F10 || key == CH_CTRL_C;
    if (wait == Wait::yes_no) {
      if (key == 'Y' || key == 'y') break;
      if (key == 'N' || key == 'n' || back) answer = 0;
      if (answer == 0) break;
    } else {
      if (key == KEY_ENTER) break;
      if (back) {
        answer = 0;
        break;
      }
      beep();
    }
  }
  if (wait == Wait::any_key) key_read();
  box.reset();
  win_overlay(screen_backup, screen_image);
  return answer;
}

std::string restore_hint() { return std::string("To put it back by hand: ") + RESTORE_COMMAND; }
// The command that writes this backup back, as the technician would type it.
std::string restore_command(const std::string& backup_path) {
  std::string command = RESTORE_COMMAND;
  return command.replace(command.rfind("FILE"), 4, backup_path);
}

// The marker first: a backup without its marker is never taken for an unrestored one.
void forget_backup(const std::string& backup_path) {
  (void)remove_file(backup_path + UNRESTORED_SUFFIX);
  (void)remove_file(backup_path);
}

// The standby box of a long write with its progress as the second line: the blocks written
// and the time gone and left.
struct Progress {
  Progress(RadioSession& radio, const char* box_title)
      : events(radio.events()), title(box_title), timer(TransferKind::write_blocks, radio.port().clock()) {}
  LinkEvents& events;
  const char* title;
  std::string last;
  TransferTimer timer;
  void operator()(int done, int total) {
    const std::string line = text_printf("%d of %d blocks, %s", done, total,
                                         transfer_times_text(timer.at(done, total)).c_str());
    if (line == last) return;
    last = line;
    link_message(events, title, LINK_STANDBY, line.c_str());
  }
};

}  // namespace

std::string calibration_radio_key(const RadioImage& image, const char* identification) {
  std::string key;
  for (const char* p = identification; *p != '\0'; ++p)
    if ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) key += *p;
  const char band = static_cast<char>(image[hdr::band_letter.offset]);
  if (band >= 'A' && band <= 'Z') key += band;
  // The radio's own header bytes, from its type byte on.
  key += "-";
  for (std::size_t i = hdr::radio_type.offset; i < hdr::radio_own.offset + hdr::radio_own.size(); ++i)
    key += text_printf("%02X", static_cast<unsigned>(image[i]));
  return key;
}

namespace {

// The standby text while a whole write waits for its check of the radio.
constexpr const char* CHECKING_TEXT = "Checking that this is the radio that was read.";

// One calibration, from its readout to the restore: what it keeps between the calibration
// write and the restore, and the Exit Calibration window of this run.
class CalibrationRun {
 public:
  explicit CalibrationRun(MaintContext& context) : ctx_(context) { build_exit_window(); }
  CalibrationRun(const CalibrationRun&) = delete;
  CalibrationRun& operator=(const CalibrationRun&) = delete;

  void run();

 private:
  void build_exit_window();
  Readout read_for_calibration(RadioSession& radio);
  bool may_calibrate();
  bool save_backup();
  WriteOutcome write_calibration_image(RadioSession& radio);
  ChannelScreenOptions calibration_screen();
  bool exit_calibration();
  bool restore_replaced_channels();
  // `events`: the session's while one is open, so a warning waits for its end.
  void log_write(const char* what, const char* result, LinkEvents* events = nullptr) {
    log_maint_write(ctx_, ctx_.model.identification, what, result, events);
  }

  MaintContext& ctx_;
  CalibrationBackup backup_;
  CalibrationRadio radio_;
  std::string backup_path_;
  std::array<Field, 9> exit_fields_{};
  Form exit_form_;
};

CalibrationRadio radio_of(const EditModel& model) {
  return {layout_of(model), model.record.band, model.radio_code};
}

// The check before a whole write, inside an awake session: the radio's identity, then its
// whole memory against what maint last saw there or sent there (the write replaces every
// block). A difference ends the session and says so.
LinkFailure check_whole_radio(MaintContext& context, RadioSession& radio,
                              const RadioIdentity& expected, const RadioImage& sent) {
  if (const LinkFailure e = radio.confirm(expected); e != LinkError::none) return e;
  Progress checking{radio, CHECKING_TEXT};
  link_message(radio.events(), checking.title, LINK_STANDBY);
  // One answer of the radio: a stop request waits for its end, as in the readout.
  TransferControl control;
  bool stopping = false;
  control.progress = [&](int done, int total) {
    if (stopping) return;
    if (context.stop_requested()) {
      stopping = true;
      link_message(radio.events(), STOPPING_READ_TEXT, LINK_STANDBY);
      return;
    }
    checking(done / static_cast<int>(BLOCK_SIZE), total / static_cast<int>(BLOCK_SIZE));
  };
  const LinkFailure same =
      confirm_memory_unchanged(radio.port(), context.model.on_radio, sent, &control);
  if (same == LinkError::other_radio) radio.refuse_other_radio();
  return same;
}

// A new session after the readout's: the radio is woken, checked to be the one read, and
// written with the calibration image, then read back. The session is left open. Nothing
// is written when the radio does not answer, cannot be checked, is another, or a stop
// comes first.
WriteOutcome CalibrationRun::write_calibration_image(RadioSession& radio) {
  EditModel& model = ctx_.model;
  const RadioIdentity expected = radio_identity_of(model.identification, backup_.as_read.bytes);
  using Step = WriteOutcome::Step;
  if (!radio.is_open()) return {Step::open, radio.open_failure()};
  SerialPort& port = radio.port();
  if (LinkFailure woke = radio.handshake(); woke.failed()) return {Step::wake, std::move(woke)};
  if (LinkFailure checked = check_whole_radio(ctx_, radio, expected, model.image); checked.failed())
    return {Step::check, std::move(checked)};
  if (ctx_.stop_requested()) return {Step::check, port.failure(LinkError::cancelled)};
  prepare_calibration_image(model.image, model.record, radio_, backup_);

  Progress writing{radio, "Writing personality to radio."};
  link_message(radio.events(), writing.title, LINK_STANDBY);
  TransferControl control;
  control.progress = [&writing](int done, int total) { writing(done, total); };
  control.cancel = ctx_.stop;
  const LinkFailure written = radio_write_image(port, model.image.bytes.data(),
                                                static_cast<int>(IMAGE_SIZE), &control);
  if (written == LinkError::cancelled) return {Step::send, written};

  link_message(radio.events(), "Verifying the write.", LINK_STANDBY);
  if (written.failed()) return {Step::send, written};
  std::array<std::uint8_t, IMAGE_SIZE> readback{};
  TransferControl verify_control;
  verify_control.cancel = ctx_.stop;
  const LinkFailure verified = verify_radio(port, model.image.bytes.data(), readback.data(),
                                            static_cast<int>(IMAGE_SIZE), &verify_control);
  if (verified == LinkError::mismatch) return {Step::differs, verified};
  if (verified.failed()) return {Step::read_back, verified};
  model.on_radio = model.image;
  return {};
}

// The calibration window's forms: title, help and keys.
ChannelScreenOptions CalibrationRun::calibration_screen() {
  ChannelScreenOptions o;
  o.title = " RVX CNV Calibration";
  o.screen_name = "Calibration";
  o.screen_code = "L3-B";
  o.help_file = "calib.hlp";
  o.find = false;
  o.restart_at_first_field = true;
  o.within_mode_1 = true;
  o.may_leave = [this] { return exit_calibration(); };
  return o;
}

// The readout with the tracking levels loaded afterwards, so that the memory as read is
// kept before a bad tracking block is cleared in the model.
Readout CalibrationRun::read_for_calibration(RadioSession& radio) {
  EditModel& model = ctx_.model;
  model.calibration_mode = false;
  const Readout read = read_and_decode(ctx_, radio);
  backup_.as_read = model.image;
  model.calibration_mode = true;
  if (read != Readout::ok) return read;
  load_tracking_levels(model, ctx_.split_code);
  model.levels_as_read = model.working_levels;
  return read;
}

// Saves the memory as read before anything is written; false when it could not be saved
// (then nothing is written).
bool CalibrationRun::save_backup() {
  const RadioImage& as_read = backup_.as_read;
  const std::string key = calibration_radio_key(as_read, ctx_.model.identification);
  const BackupResult saved = write_radio_backup(CALIBRATION_BACKUP_WHAT, key, as_read.bytes, std::time(nullptr));
  const FileError failed = saved.path.empty() ? saved.error : mark_unrestored(saved.path);
  if (saved.path.empty() || failed.failed()) {
    link_message(ctx_.link_events(), "Calibration stopped: the radio could not be backed up.", LINK_WAIT_KEY,
                 file_error_text(failed));
    return false;
  }
  backup_path_ = saved.path;
  if (notice({"Calibration replaces the first channels of mode 1. The radio as read",
              "is saved, until the channels are put back, in:", saved.path},
             Wait::go_or_back) == 1)
    return true;
  // Cancelled before anything was written: the radio is as read, so the backup and its
  // marker would only make the next calibration ask about a write that never happened.
  forget_backup(backup_path_);
  backup_path_.clear();
  return false;
}

bool CalibrationRun::may_calibrate() {
  EditModel& model = ctx_.model;
  if (const auto refused = calibration_refusal(model.image, radio_)) {
    link_message(ctx_.link_events(), "This radio cannot be calibrated.", LINK_WAIT_KEY, refused->c_str());
    return false;
  }
  const auto older = unrestored_backups(calibration_radio_key(model.image, model.identification));
  if (older.empty()) return true;
  // The oldest is the one taken before any calibration replaced channels.
  return notice({"An earlier calibration of this radio was never put back: the radio",
                 "may still hold calibration channels. Its memory before that is in:",
                 older.front(),
                 "Y calibrates the radio as it is now; putting the channels back (F1)",
                 "at the end restores them as they are now and ends this warning.",
                 "N returns to the main menu; nothing is written. To undo everything",
                 std::string("written since that calibration: ") + RESTORE_COMMAND},
                Wait::yes_no) == 1;
}

void CalibrationRun::run() {
  EditModel& model = ctx_.model;
  model.calibration_mode = true;
  Readout read = Readout::failed;
  {
    RadioSession radio(ctx_.session());
    if (!radio.is_open()) return;
    read = read_for_calibration(radio);
    // The readout's session ends here: the questions and notices that follow wait for a key,
    // and the write opens a session of its own.
    radio.end(read == Readout::ok && !ctx_.stop_requested() ? PAUSE_BEFORE_END
                                                            : PAUSE_AFTER_FAILURE);
  }
  radio_ = radio_of(model);
  if (read == Readout::unknown_band) ctx_.end_status = MAINT_EXIT_UNKNOWN_BAND;
  if (read != Readout::ok || ctx_.stop_requested() || !may_calibrate() || !save_backup() ||
      ctx_.stop_requested())
    return;
  set_up_calibration_channels(model.record, radio_, backup_);
  // The readout counted the channels in use before the set-up: on a radio with fewer
  // channels in mode 1, paging must still reach every calibration channel.
  std::uint16_t& last = model.last_used_channel[0];
  last = std::max(last, static_cast<std::uint16_t>(backup_.count));
  RadioSession radio(ctx_.session());
  const WriteOutcome written = write_calibration_image(radio);
  if (written == WriteOutcome::written) {
    log_write("calibration channels", "verified", &radio.events());
    radio.end(PAUSE_BEFORE_END);
    ctx_.stop_report = "The radio holds the calibration channels; its memory as read is in " +
                       backup_path_;
    run_channel_screen(ctx_, calibration_screen());
    if (!ctx_.stop_requested()) ctx_.stop_report.clear();
    return;
  }
  radio.end(PAUSE_AFTER_FAILURE);
  if (written.nothing_written()) {
    // Nothing reached the radio: the backup would only make the next calibration ask
    // about a write that never happened.
    log_write("calibration channels", written == WriteOutcome::other_radio
                                          ? "refused: not the radio that was read"
                                          : "not written");
    forget_backup(backup_path_);
    return;
  }
  log_write("calibration channels", ("failed: " + write_fault_text(written)).c_str());
  ctx_.stop_report = "The radio may hold a partly written image; its memory as read is in " +
                     backup_path_;
  if (written == WriteOutcome::failed) {
    link_message(radio.events(), "Error in verify.", LINK_WAIT_KEY);
    notice({"The calibration write failed: the radio may hold a partly written",
            "image. Check the connection, then write back its memory as read:",
            backup_path_, restore_hint()},
           Wait::any_key);
  }
}

void CalibrationRun::build_exit_window() {
  exit_fields_ = {{
      form_label(1, 17, RED, "Exit Calibration"),
      form_label(3, 3, GREEN, "Caution:  This procedure has replaced some of"),
      form_label(4, 13, GREEN, "the channel information in the radio,"),
      form_label(5, 13, GREEN, "Press F1 to restore the original"),
      form_label(6, 13, GREEN, "channels."),
      form_label(8, 10, GREEN, "Exit with restore channels:  Press F1"),
      form_label(9, 5, GREEN, "Exit without restoring channels:  Press F2"),
      form_label(10, 29, GREEN, "No Exit:  Press F10"),
      Field{.flags = F_NO_TYPING, .row = 10, .col = 48, .width = 1, .type = 'C',
            .help_file = "ex_cal.hlp"},
  }};
  exit_form_ = Form{.top = 6, .left = 14, .bottom = 19, .right = 65,
                    .key_labels = key_labels({{1, " Yes  "}, {2, "  No  "}, {9, " Help "}, {10, " Back "}}),
                    .fields = exit_fields_, .help_file = "exit_cal.hlp", .context = this};
}

// The Exit Calibration window: F1 restores and leaves, F2 leaves without restoring, F10
// and Esc stay (false). A window that cannot be opened stays.
bool CalibrationRun::exit_calibration() {
  KeyMapChange keys;
  keys.function_key_defaults().set(KEYMAP_F1, CODE_YES).set(KEYMAP_F2, CODE_NO).set(KEYMAP_F10, CODE_STAY);
  int key = CODE_STAY;  // a window that cannot be opened keeps the technician here
  if (form_open(&exit_form_) != 0) {
    form_blank(&exit_form_);
    form_fill(&exit_form_);
    form_draw(&exit_form_);
    key_discard_typeahead();  // F1 here writes the channels back: only a key pressed now answers
    key = form_run(&exit_form_, 0);
    form_close(&exit_form_);
  }
  keys.restore();
  if (ctx_.stop_requested()) return true;
  if (key == CODE_YES) {
    restore_replaced_channels();
    return true;
  }
  return key != CODE_STAY;
}

// Puts the replaced channels and the power-up setting back and writes the whole radio,
// every channel block re-encoded with the calibrated tracking data; true when verified.
bool CalibrationRun::restore_replaced_channels() {
  EditModel& model = ctx_.model;
  // The radio as maint wrote it: the calibration image and every channel written since.
  const RadioIdentity expected = identity_of(model);
  const RadioImage sent = model.image;
  prepare_restored_image(model.image, model.record, radio_, backup_, level_marks_kept(model));
  RadioSession radio(ctx_.session());
  if (!radio.is_open()) return false;
  SerialPort& port = radio.port();
  bool result = false;
  bool other_radio = false;
  Progress writing{radio, "Writing radio personality."};
  int blocks_sent = 0, blocks = 0;
  TransferControl control;
  control.progress = [&](int done, int total) {
    blocks_sent = done;
    blocks = total;
    writing(done, total);
  };
  control.cancel = ctx_.stop;
  WriteOutcome fault;  // what failed, for the log
  LinkFailure written = radio.handshake();
  if (written != LinkError::none) fault = {WriteOutcome::Step::wake, written};
  LinkFailure checked;
  if (written == LinkError::none &&
      (checked = check_whole_radio(ctx_, radio, expected, sent)) != LinkError::none) {
    fault = {WriteOutcome::Step::check, checked};
    written = port.failure(LinkError::other_radio);
    other_radio = !radio.is_open();  // the check ended the session: another radio
  }
  if (written == LinkError::none && ctx_.stop_requested()) {
    written = port.failure(LinkError::cancelled);
    fault = {WriteOutcome::Step::send, written};
  }
  if (written == LinkError::none) {
    link_message(radio.events(), writing.title, LINK_STANDBY);
    written = radio_write_image(port, model.image.bytes.data(), static_cast<int>(IMAGE_SIZE),
                                &control);
    if (written != LinkError::none) fault = {WriteOutcome::Step::send, written};
  }
  bool verify_failed = false;
  if (written == LinkError::none) {
    link_message(radio.events(), "Verifying the write.", LINK_STANDBY);
    std::array<std::uint8_t, IMAGE_SIZE> readback{};
    TransferControl verify_control;
    verify_control.cancel = ctx_.stop;
    const LinkFailure verified = verify_radio(port, model.image.bytes.data(), readback.data(),
                                              static_cast<int>(IMAGE_SIZE), &verify_control);
    result = verified == LinkError::none;
    if (result) model.on_radio = model.image;
    else if (verified == LinkError::mismatch)
      fault = {WriteOutcome::Step::differs, verified};
    else fault = {WriteOutcome::Step::read_back, verified};
    verify_failed = !result && !ctx_.stop_requested();
  }
  radio.end(PAUSE_BEFORE_END);
  // The radio has left programming mode before a message waits for a key.
  if (verify_failed) link_message(radio.events(), "Error in verify.", LINK_WAIT_KEY);
  const std::string restored =
      result                                       ? "verified"
      : checked == LinkError::no_identification ? "refused: the radio did not identify itself"
      : other_radio                                ? "refused: not the radio that was read"
                                                   : "failed: " + write_fault_text(fault);
  log_write("channels restored after calibration", restored.c_str());
  if (result) {
    // The radio holds its own channels again: this backup's warning and every older one of
    // this radio are settled (the backups stay).
    settle_unrestored(backup_path_);
    ctx_.stop_report.clear();
    return true;
  }
  const std::string put_back = "\"" + restore_command(backup_path_) +
                               "\" puts back the radio as it was before the calibration.";
  if (written == LinkError::cancelled && blocks_sent > 0) {
    ctx_.stop_report = text_printf("The restore was stopped after %d of %d blocks: the radio is "
                                   "partly restored. Its memory as read is in %s; ",
                                   blocks_sent, blocks, backup_path_.c_str()) + put_back;
  } else if (written == LinkError::none) {
    ctx_.stop_report = "The restore was written but not verified. The radio's memory as read is in " +
                       backup_path_ + "; " + put_back;
  } else {
    ctx_.stop_report = "The channels were not put back; the radio's memory as read is in " +
                       backup_path_ + "; " + put_back;
  }
  if (!ctx_.stop_requested())
    notice({"The channels were not put back. The radio's memory as read is in:",
            backup_path_, restore_hint()},
           Wait::any_key);
  return false;
}

}  // namespace

int calibrate(MaintContext& context) {
  KeyMapChange keys;
  keys.function_key_defaults();
  CalibrationRun(context).run();
  draw_main_title("L2-B");
  return 1;
}
