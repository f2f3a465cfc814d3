#include "maint/tracking.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "image/tracking_block.h"
#include "link/link_events.h"
#include "link/radio_session.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "link/transfer.h"
#include "maint/calibration.h"
#include "maint/channel_screen.h"
#include "maint/context.h"
#include "maint/screens.h"
#include "maint/write_back.h"
#include "screen/form.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

// Screen order: "Pwr-High", "Pwr-Low", "TX Mod", "Sqlch Op", then the talkaround "Pwr-High",
// "Pwr-Low" and "TX Mod".
constexpr std::array<TrackingIndex, 7> SCREEN_ROWS = {
    TQ_HIGH_POWER, TQ_LOW_POWER, TQ_MODULATION, TQ_SQUELCH,
    TQ_TA_HIGH_POWER, TQ_TA_LOW_POWER, TQ_TA_MODULATION};

// Flattens the rows into one list, so that point i belongs to row i / 3 and column i % 3. Point 7,
// for example, is the medium value of row 2, "TX Mod". ROWS and text_ rely on this order.
constexpr std::array<std::uint8_t, TRACKING_POINTS> screen_point_bytes() {
  std::array<std::uint8_t, TRACKING_POINTS> bytes{};
  std::size_t i = 0;
  for (const TrackingIndex q : SCREEN_ROWS)
    for (const std::size_t p : TRACKING_QUANTITIES[q].points) bytes[i++] = static_cast<std::uint8_t>(p);
  return bytes;
}

}  // namespace

// Each low, medium and high point of the rows in screen order.
const std::array<std::uint8_t, TRACKING_POINTS> TRACKING_POINT_BYTES = screen_point_bytes();

namespace {

constexpr int TRACKING_ADDRESS = static_cast<int>(image_map::tracking.offset);  // 07E0h
constexpr int TRACKING_CHECKSUM_ADDRESS = TRACKING_ADDRESS + static_cast<int>(CHECKSUM_BYTE);
// 18 bytes, or 31 on an 800 MHz radio. Neither count includes the checksum in T[31], which goes
// out in a write of its own.
constexpr int TRACKING_SENT = static_cast<int>(tracking_bytes(false));     // T[0] to T[17]
constexpr int TRACKING_SENT_800 = static_cast<int>(tracking_bytes(true));  // T[0] to T[30]
constexpr int PAUSE_BEFORE_CHECKSUM = 100;
constexpr int PAUSE_AFTER_READ = 200;
constexpr int PAUSE_AFTER_WRITE = 200;
constexpr int LARGEST_POINT = 0xFF;
// With 5 bits this is (1 << 5) - 1 = 31 = 1Fh, the limit that the prompt and the refusal message
// spell out as text; a change of the width has to reach those too.
constexpr int LARGEST_MODULATION = (1 << TRACKING_QUANTITIES[TQ_MODULATION].bits) - 1;

LinkFailure send_bytes(SerialPort& port, const std::uint8_t* data, int count, int address) {
  return radio_write_block(port, data, count, address);
}

}  // namespace

bool is_800_radio(std::uint8_t band_letter) { return band_letter >= 'Z'; }

void store_tracking_points(std::span<std::uint8_t, BLOCK_SIZE> t,
                           const std::array<std::uint8_t, TRACKING_POINTS>& points, bool band_800) {
  // SCREEN_ROWS puts the talkaround rows last, so cutting the list at 12 drops just these and
  // leaves their bytes in T alone.
  const int count = band_800 ? TRACKING_POINTS : TRACKING_POINTS_NO_TALKAROUND;
  for (int i = 0; i < count; ++i)
    t[TRACKING_POINT_BYTES[static_cast<std::size_t>(i)]] = points[static_cast<std::size_t>(i)];
  // Has to follow the loop, because the in-between bytes are computed from the points just stored:
  // 10h and 20h give 18h between them.
  store_tracking_means(t, band_800);
}

WriteOutcome send_tracking(SerialPort& port, RadioImage& image,
                           const std::array<std::uint8_t, TRACKING_POINTS>& points,
                           const RadioIdentity* expected, const std::atomic<bool>* stop) {
  using Step = WriteOutcome::Step;
  radio_set_line(port);
  if (LinkFailure e = radio_wake(port, stop); e.failed()) return {Step::wake, std::move(e)};
  if (expected != nullptr) {
    char identification[3];
    if (LinkFailure e = radio_confirm_identity(port, *expected, identification); e.failed())
      return {Step::check, std::move(e)};
  }

  const bool band_800 = is_800_radio(image[hdr::band_letter.offset]);
  Block t = image.block(image_map::TRACKING_BLOCK);
  store_tracking_points(t, points, band_800);
  if (const LinkFailure e =
          send_bytes(port, t.data(), band_800 ? TRACKING_SENT_800 : TRACKING_SENT, TRACKING_ADDRESS);
      e != LinkError::none)
    return {Step::send, e};
  if (!band_800) delay(port, PAUSE_BEFORE_CHECKSUM);
  set_block_checksum(t);
  if (const LinkFailure e = send_bytes(port, t.data() + CHECKSUM_BYTE, 1, TRACKING_CHECKSUM_ADDRESS);
      e != LinkError::none)
    return {Step::send, e};

  // The radio does not acknowledge a write: what it holds now is read back and compared.
  std::array<std::uint8_t, IMAGE_SIZE> readback{};
  port_flush(port);
  if (const LinkFailure e = radio_read_block(port, TRACKING_ADDRESS, static_cast<int>(BLOCK_SIZE),
                                             readback.data(), RADIO_CHAR_TIMEOUT);
      e != LinkError::none)
    return {Step::read_back, e};
  if (std::memcmp(readback.data() + TRACKING_ADDRESS, t.data(), BLOCK_SIZE) == 0) return {};
  std::memcpy(t.data(), readback.data() + TRACKING_ADDRESS, BLOCK_SIZE);
  return {Step::differs, port.failure(LinkError::mismatch)};
}

std::string tracking_write_report(const WriteOutcome& outcome) {
  switch (outcome.kind()) {
    case WriteOutcome::written: return "The tracking data were written to the radio and verified.";
    case WriteOutcome::no_port:
    case WriteOutcome::no_wake:
    case WriteOutcome::cancelled: return "Nothing was written: the radio did not wake.";
    case WriteOutcome::other_radio:
      return "Nothing was written: the radio on the cable is not the one that was read.";
    case WriteOutcome::not_identified:
      return "Nothing was written: the radio did not identify itself.";
    case WriteOutcome::failed: break;
  }
  switch (outcome.step) {
    case WriteOutcome::Step::send:
      return "The tracking data may be partly written: sending them failed.";
    case WriteOutcome::Step::read_back:
    case WriteOutcome::Step::differs:
      return "The tracking data were sent, but the radio's did not read back as sent.";
    case WriteOutcome::Step::none:
    case WriteOutcome::Step::open:
    case WriteOutcome::Step::wake:
    case WriteOutcome::Step::check: break;
  }
  return "Nothing was written: the radio could not be checked.";
}

namespace {

// Returns 1 to accept and 0 to refuse, after a message. A negative value from level_from_hex marks
// text that is not hexadecimal, such as "1G", so it is tested along with the upper limit.
int validate_up_to(const char* text, int largest, const char* message) {
  const int v = level_from_hex(text);
  if (v < 0 || v > largest) {
    message_box(MESSAGE_ATTR, message, MSG_CONTINUE);
    return 0;
  }
  return 1;
}

}  // namespace

int validate_tracking_point(void*, Window*, void*, char* text, std::int8_t, int) {
  return validate_up_to(text, LARGEST_POINT, "Tracking Data out of range  00-FF");
}

// 1F passes and 20 is refused, although both fit the two-character entry.
int validate_modulation_point(void*, Window*, void*, char* text, std::int8_t, int) {
  return validate_up_to(text, LARGEST_MODULATION, "Tx Modulation out of range  00-1F");
}

// ---------------------------------------------------------------------------------------
// The screen.

namespace {

constexpr const char* PROMPT_POINT = "Enter value 00 to FF. Press F9 for help.";
constexpr const char* PROMPT_MODULATION = "Enter value 00 to 1F. Press F9 for help.";

struct RowSpec {
  const char* label;
  const char* help;
  bool modulation;
};
// Same order as SCREEN_ROWS, since a point finds its entry here by its index divided by 3. The
// last three repeat the labels and help files of the talkaround's plain counterparts.
constexpr RowSpec ROWS[] = {
    {"Pwr-High", "pwr_high.hlp", false}, {"Pwr-Low", "pwr_low.hlp", false},
    {"TX Mod", "tx_mod.hlp", true},      {"Sqlch Op", "sq_op.hlp", false},
    {"Pwr-High", "pwr_high.hlp", false}, {"Pwr-Low", "pwr_low.hlp", false},
    {"TX Mod", "tx_mod.hlp", true},
};
constexpr int ROW_COUNT = 4;
constexpr int ROW_COUNT_800 = 7;

// Places the two-digit entries under the words of the heading, which starts in column 18: "Low" at
// 18, "Medium" at 26 and "High" at 36.
constexpr std::uint8_t ENTRY_COLS[] = {19, 28, 37};

// Screen rows of the seven rows of points, and of their column heading.
constexpr std::uint8_t PLAIN_ROWS[7] = {6, 8, 10, 12, 0, 0, 0};
// Leaves rows 8 and 9 free between the two groups; the talkaround caption goes in row 9.
constexpr std::uint8_t TALKAROUND_ROWS[7] = {4, 5, 6, 7, 10, 11, 12};
constexpr std::uint8_t PLAIN_HEADER_ROW = 4;
constexpr std::uint8_t TALKAROUND_HEADER_ROW = 3;

// Codes that the key map puts in place of function keys while a form runs, so that form_run
// returns them to the caller.
constexpr int CODE_ACCEPT = -36;
constexpr int CODE_DECLINE = -35;

// One run of the Tracking Data screen: the radio's tracking block as read, the points as
// shown, the form of this radio's kind and the warning window before a write.
class TrackingScreen {
 public:
  TrackingScreen(SessionSetup setup, MaintContext* context)
      : setup_(std::move(setup)), context_(context) {
    // Set on the screen's own setup, so both the read and the write session hold back messages
    // that wait for a key until the radio has left programming mode.
    setup_.hold_waiting_messages = true;
  }
  // The entries point into text_ and the forms carry this object as context, so a copy would still
  // edit the texts of the first object.
  TrackingScreen(const TrackingScreen&) = delete;
  TrackingScreen& operator=(const TrackingScreen&) = delete;

  // False when the radio could not be read.
  bool run();

 private:
  bool read_tracking();
  void build_points_form(bool band_800);
  void build_warning_window();
  void log_tracking_write(const char* result);
  const std::atomic<bool>* stop() const { return setup_.stop; }
  void write_tracking();
  void warning();

  SessionSetup setup_;    // port, device, events and stop request of its sessions
  MaintContext* context_;  // for the programming log; null when run without the main menu
  // The tracking texts, in the order of TRACKING_POINT_BYTES.
  char text_[TRACKING_POINTS][3] = {};
  // The radio as far as the screen reads it.
  RadioImage image_;
  // Filled by the read and used again for the identity check and the log entry of a later write.
  char identification_[3] = {};
  std::vector<Field> fields_;
  Form form_;
  std::array<Field, 11> warning_fields_{};
  Form warning_form_;
};

bool TrackingScreen::read_tracking() {
  RadioSession radio(setup_);
  if (!radio.is_open()) return false;
  image_ = RadioImage{};
  TransferControl control;
  control.cancel = stop();
  LinkFailure result = prepare_radio(radio.port(), image_.bytes.data(), identification_, &control);
  // The block's checksum too: with it the tracking block tells this radio from another.
  if (result.ok())
    result = radio_read_block(radio.port(), TRACKING_CHECKSUM_ADDRESS, 1, image_.bytes.data(),
                              RADIO_CHAR_TIMEOUT);
  key_discard_typeahead();  // typed during the read: not an answer to the messages held
  radio.end(PAUSE_AFTER_READ);
  return result.ok();
}

// The points of this radio: four rows of three, and the talkaround rows on an 800 MHz radio.
void TrackingScreen::build_points_form(bool band_800) {
  const std::uint8_t* rows = band_800 ? TALKAROUND_ROWS : PLAIN_ROWS;
  const int row_count = band_800 ? ROW_COUNT_800 : ROW_COUNT;
  const auto entry = [this](std::uint8_t row, std::uint8_t col, int point) {
    const RowSpec& r = ROWS[point / 3];
    return Field{.flags = F_UPPER, .row = row, .col = col, .width = 2, .type = 'c',
                 .attr = YELLOW, .attr2 = YELLOW2, .value = text_[point],
                 .help_file = r.help, .text = r.modulation ? PROMPT_MODULATION : PROMPT_POINT,
                 .validator = r.modulation ? validate_modulation_point : validate_tracking_point,
                 .accepts = HEX_DIGITS};
  };
  fields_.clear();
  fields_.push_back(form_label(1, 16, RED, "Tracking Data"));
  fields_.push_back(form_label(band_800 ? TALKAROUND_HEADER_ROW : PLAIN_HEADER_ROW, 18, GREEN,
                               "Low     Medium    High"));
  for (int r = 0; r < row_count; ++r) {
    if (r == ROW_COUNT) fields_.push_back(form_label(9, 4, RED, "Talkaround: (800 band radios only)"));
    fields_.push_back(form_label(rows[r], 6, GREEN, ROWS[r].label));
    for (int c = 0; c < 3; ++c) fields_.push_back(entry(rows[r], ENTRY_COLS[c], r * 3 + c));
  }
  form_ = Form{.top = 5, .left = 17, .bottom = 20, .right = 62,
               .key_labels = key_labels({{5, " Prog "}, {9, " Help "}, {10, " Back "}}),
               .fields = fields_, .help_file = "track.hlp", .context = this};
}

// No field here gets a value to edit; the answer comes only as a key, which warning() maps.
void TrackingScreen::build_warning_window() {
  warning_fields_ = {{
      form_label(2, 9, RED, "* *   W A R N I N G   * *"),
      form_label(4, 3, GREEN, "You are about to program the tracking"),
      form_label(5, 3, GREEN, "data in the radio. This does not update"),
      form_label(6, 3, GREEN, "the power, modulation, or squelch levels"),
      form_label(7, 3, GREEN, "on each channel. In order to update each"),
      form_label(8, 3, GREEN, "channel write a saved personality to the"),
      form_label(9, 3, GREEN, "radio or read the personality and write"),
      form_label(10, 3, GREEN, "it back to the radio."),
      Field{.row = 10, .col = 24, .width = 1, .type = 'c', .text = " "},
      form_label(12, 7, GREEN, "Are you sure?  Yes - Press F1"),
      form_label(13, 22, GREEN, "No  - Press F2"),
  }};
  warning_form_ = Form{.top = 5, .left = 17, .bottom = 20, .right = 62,
                       .key_labels = key_labels({{1, " Yes  "}, {2, " No   "}, {9, " Help "}, {10, " Back "}}),
                       .fields = warning_fields_, .context = this};
}

void TrackingScreen::log_tracking_write(const char* result) {
  if (context_ != nullptr) {
    log_maint_write(*context_, identification_, "tracking data", result);
    return;
  }
  append_maint_log(setup_.device.name, identification_, "tracking data", result);
}

void TrackingScreen::write_tracking() {
  // What identifies the radio as read (or as last written) before the points change it.
  const RadioIdentity expected = radio_identity_of(identification_, image_.bytes);
  RadioSession radio(setup_);
  if (!radio.is_open()) return;
  SerialPort& port = radio.port();
  link_message(radio.events(), "Writing tracking data to the radio", LINK_STANDBY);

  std::array<std::uint8_t, TRACKING_POINTS> points{};
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = static_cast<std::uint8_t>(level_from_hex(text_[i]) & 0xFF);
  const WriteOutcome result = send_tracking(port, image_, points, &expected, stop());
  // What a stop that comes now or later on this screen says at the end of the program.
  if (context_ != nullptr) context_->stop_report = tracking_write_report(result);
  if (result == WriteOutcome::other_radio) {
    radio.refuse_other_radio();
    log_tracking_write("refused: not the radio that was read");
    return;
  }
  // The radio leaves programming mode before a message waits for a key.
  radio.end(result.step != WriteOutcome::Step::wake ? PAUSE_AFTER_WRITE : 0);

  switch (result.kind()) {
    case WriteOutcome::written:
      log_tracking_write("verified");
      break;
    case WriteOutcome::no_port:
    case WriteOutcome::no_wake:
    case WriteOutcome::cancelled:
      report_no_wake(port);
      break;
    case WriteOutcome::failed:
      log_tracking_write(("failed: " + write_fault_text(result)).c_str());
      // A check that could not be read has been said by the link (nothing was sent), and so
      // has a read-back that could not be read; only one that was read says that the radio
      // holds other data.
      if (result.step != WriteOutcome::Step::check)
        link_message(radio.events(), "Write Error - Data not updated in radio.", LINK_WAIT_KEY,
                     result.step == WriteOutcome::Step::differs
                         ? "The radio's tracking data differ from what was sent."
                         : nullptr);
      break;
    case WriteOutcome::not_identified:
      log_tracking_write("refused: the radio did not identify itself");
      break;
    case WriteOutcome::other_radio:
      break;
  }
}

// Writes only on F1. Any other key that ends the form, and a window that cannot be opened, leave
// the radio as it is.
void TrackingScreen::warning() {
  if (form_open(&warning_form_) == 0) return;
  form_fill(&warning_form_);
  form_draw(&warning_form_);
  key_discard_typeahead();  // F1 here writes the tracking data: only a key pressed now answers
  KeyMapChange keys;
  keys.set(KEYMAP_F1, CODE_ACCEPT).set(KEYMAP_F2, CODE_DECLINE);
  const int key = form_run(&warning_form_, 0);
  form_close(&warning_form_);
  if (key == CODE_ACCEPT) write_tracking();
}

bool TrackingScreen::run() {
  if (!read_tracking()) return false;
  const ConstBlock t = image_.block(image_map::TRACKING_BLOCK);
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < TRACKING_POINTS; ++i) {
    const std::uint8_t v = t[TRACKING_POINT_BYTES[i]];
    text_[i][0] = HEX[v >> 4];
    text_[i][1] = HEX[v & 0x0F];
    text_[i][2] = '\0';
  }

  title_draw(title_window, MAINT_MAKER, MAINT_PRODUCT, "Tracking Data", "L1-A");
  build_points_form(is_800_radio(image_[hdr::band_letter.offset]));
  build_warning_window();
  if (form_open(&form_) != 0) {
    form_fill(&form_);
    form_draw(&form_);
    // Keys typed while the radio was read were typed at points nobody had seen yet.
    key_discard_typeahead();
    for (;;) {
      int key;
      {
        KeyMapChange keys;  // F5 programs while the points are edited, not in the warning
        keys.set(KEYMAP_F5, CODE_ACCEPT);
        key = form_run(&form_, 0);
      }
      if (key == CODE_ACCEPT) {
        warning();
        continue;
      }
      if (key == KEY_BACK || key == CODE_STAY) break;
    }
    form_close(&form_);
  }
  return true;
}

}  // namespace

bool tracking_data_screen(const SessionSetup& setup) { return TrackingScreen(setup, nullptr).run(); }

int tracking_data(MaintContext& context) {
  // A failed read returns with the main menu's title block as it was.
  const bool shown = TrackingScreen(context.session(), &context).run();
  // Without a stop, what the writes here did was said on the screen.
  if (!context.stop_requested()) context.stop_report.clear();
  if (shown) draw_main_title("L0-A");
  return 1;
}
