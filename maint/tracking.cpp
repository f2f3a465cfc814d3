#include "maint/tracking.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "link/link_ui.h"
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

// Screen order: "Pwr-High", "Pwr-Low", "TX Mod", "Sqlch Op", then the talkaround "Pwr-High",
// "Pwr-Low" and "TX Mod", each low, medium, high.
const std::array<std::uint8_t, TRACKING_POINTS> TRACKING_POINT_BYTES = {
    5, 7, 9, 15, 16, 17, 10, 12, 14, 0, 2, 4, 21, 23, 25, 18, 19, 20, 26, 28, 30};

namespace {

constexpr std::uint16_t TEXT_ATTR = 0x0E;
constexpr int TRACKING_ADDRESS = static_cast<int>(image_map::tracking.offset);  // 07E0h
constexpr int TRACKING_CHECKSUM_ADDRESS = TRACKING_ADDRESS + static_cast<int>(CHECKSUM_BYTE);
constexpr int TRACKING_SENT = 18;      // T[0] to T[17]
constexpr int TRACKING_SENT_800 = 31;  // T[0] to T[30]
constexpr int PAUSE_BEFORE_CHECKSUM = 100;
constexpr int PAUSE_AFTER_READ = 200;
constexpr int PAUSE_AFTER_WRITE = 200;
constexpr int LARGEST_POINT = 0xFF;
constexpr int LARGEST_MODULATION = 0x1F;

// In-between bytes: each is the mean of the two points beside it.
struct Between {
  std::uint8_t at, a, b;
};
constexpr Between BETWEEN[] = {{1, 0, 2}, {3, 4, 2}, {6, 5, 7}, {8, 9, 7}, {11, 10, 12}, {13, 14, 12}};
constexpr Between BETWEEN_800[] = {{22, 21, 23}, {24, 25, 23}, {27, 26, 28}, {29, 30, 28}};

bool send_bytes(int index, const std::uint8_t* data, int count, int address) {
  char text[2 * 32 + 16];
  radio_format_write_block(data, count, address, text);
  return port_send_string(index, text) == LinkError::none;
}

}  // namespace

bool is_800_radio(std::uint8_t band_letter) { return band_letter >= 'Z'; }

void store_tracking_points(std::span<std::uint8_t, BLOCK_SIZE> t,
                           const std::array<std::uint8_t, TRACKING_POINTS>& points, bool band_800) {
  const int count = band_800 ? TRACKING_POINTS : TRACKING_POINTS_NO_TALKAROUND;
  for (int i = 0; i < count; ++i)
    t[TRACKING_POINT_BYTES[static_cast<std::size_t>(i)]] = points[static_cast<std::size_t>(i)];
  auto mean = [&](const Between& b) { t[b.at] = static_cast<std::uint8_t>((t[b.a] + t[b.b]) / 2); };
  for (const Between& b : BETWEEN) mean(b);
  if (band_800)
    for (const Between& b : BETWEEN_800) mean(b);
}

TrackingWrite send_tracking(int index, RadioImage& image,
                            const std::array<std::uint8_t, TRACKING_POINTS>& points) {
  radio_set_line(index);
  if (radio_wake(index) != LinkError::none) return TrackingWrite::no_wake;

  const bool band_800 = is_800_radio(image[HDR_BAND_LETTER]);
  Block t = image.block(image_map::tracking.offset / BLOCK_SIZE);
  store_tracking_points(t, points, band_800);
  if (!send_bytes(index, t.data(), band_800 ? TRACKING_SENT_800 : TRACKING_SENT, TRACKING_ADDRESS))
    return TrackingWrite::send_failed;
  if (!band_800) delay(PAUSE_BEFORE_CHECKSUM);
  set_block_checksum(t);
  if (!send_bytes(index, t.data() + CHECKSUM_BYTE, 1, TRACKING_CHECKSUM_ADDRESS))
    return TrackingWrite::send_failed;

  // The radio does not acknowledge a write: what it holds now is read back and compared.
  std::array<std::uint8_t, IMAGE_SIZE> readback{};
  port_flush(index);
  if (radio_read_block(index, TRACKING_ADDRESS, static_cast<int>(BLOCK_SIZE), readback.data(),
                       RADIO_CHAR_TIMEOUT) != LinkError::none)
    return TrackingWrite::not_verified;
  return std::memcmp(readback.data() + TRACKING_ADDRESS, t.data(), BLOCK_SIZE) == 0
             ? TrackingWrite::written
             : TrackingWrite::not_verified;
}

namespace {

int validate_up_to(const char* text, int largest, const char* message) {
  const int v = level_from_hex(text);
  if (v < 0 || v > largest) {
    message_box(TEXT_ATTR, message, MSG_CONTINUE);
    return 0;
  }
  return 1;
}

}  // namespace

int validate_tracking_point(Window*, void*, char* text, std::int8_t, int) {
  return validate_up_to(text, LARGEST_POINT, "Tracking Data out of range  00-FF");
}

int validate_modulation_point(Window*, void*, char* text, std::int8_t, int) {
  return validate_up_to(text, LARGEST_MODULATION, "Tx Modulation out of range  00-1F");
}

// ---------------------------------------------------------------------------------------
// The screen.

namespace {

// The tracking texts, in the order of TRACKING_POINT_BYTES.
char tracking_text[TRACKING_POINTS][3];
// The radio as far as the tracking screen reads it.
RadioImage tracking_image;
char tracking_identification[3];
int tracking_port = 1;

constexpr const char* PROMPT_POINT = "Enter value 00 to FF. Press F9 for help.";
constexpr const char* PROMPT_MODULATION = "Enter value 00 to 1F. Press F9 for help.";

struct RowSpec {
  const char* label;
  const char* help;
  bool modulation;
};
constexpr RowSpec ROWS[] = {
    {"Pwr-High", "pwr_high.hlp", false}, {"Pwr-Low", "pwr_low.hlp", false},
    {"TX Mod", "tx_mod.hlp", true},      {"Sqlch Op", "sq_op.hlp", false},
    {"Pwr-High", "pwr_high.hlp", false}, {"Pwr-Low", "pwr_low.hlp", false},
    {"TX Mod", "tx_mod.hlp", true},
};

Field entry(std::uint8_t row, std::uint8_t col, int point) {
  const RowSpec& r = ROWS[point / 3];
  return Field{.flags = F_UPPER, .row = row, .col = col, .width = 2, .type = 'c',
               .attr = YELLOW, .attr2 = YELLOW2, .value = tracking_text[point],
               .help_file = r.help, .text = r.modulation ? PROMPT_MODULATION : PROMPT_POINT,
               .validator = r.modulation ? validate_modulation_point : validate_tracking_point};
}

constexpr std::uint8_t ENTRY_COLS[] = {19, 28, 37};

// Rows of the points: row number of each of the seven rows in each form.
template <std::size_t N>
std::array<Field, N> build_fields(std::uint8_t header_row, const std::uint8_t (&rows)[7],
                                  int row_count) {
  std::array<Field, N> f{};
  std::size_t n = 0;
  f[n++] = form_label(1, 16, RED, "Tracking Data");
  f[n++] = form_label(header_row, 18, GREEN, "Low     Medium    High");
  for (int r = 0; r < row_count; ++r) {
    if (r == 4) f[n++] = form_label(9, 4, RED, "Talkaround: (800 band radios only)");
    f[n++] = form_label(rows[r], 6, GREEN, ROWS[r].label);
    for (int c = 0; c < 3; ++c) f[n++] = entry(rows[r], ENTRY_COLS[c], r * 3 + c);
  }
  return f;
}

constexpr std::uint8_t PLAIN_ROWS[7] = {6, 8, 10, 12, 0, 0, 0};
constexpr std::uint8_t TALKAROUND_ROWS[7] = {4, 5, 6, 7, 10, 11, 12};

std::array<Field, 18> plain_fields = build_fields<18>(4, PLAIN_ROWS, 4);
std::array<Field, 31> talkaround_fields = build_fields<31>(3, TALKAROUND_ROWS, 7);

const KeyLabels TRACKING_KEYS = key_labels({{5, " Prog "}, {9, " Help "}, {10, " Back "}});

Form plain_form{.top = 5, .left = 17, .bottom = 20, .right = 62, .key_labels = TRACKING_KEYS,
                .fields = plain_fields, .help_file = "track.hlp"};
Form talkaround_form{.top = 5, .left = 17, .bottom = 20, .right = 62,
                     .key_labels = TRACKING_KEYS, .fields = talkaround_fields,
                     .help_file = "track.hlp"};

Field warning_fields[] = {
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
};
Form warning_form{.top = 5, .left = 17, .bottom = 20, .right = 62,
                  .key_labels = key_labels({{1, " Yes  "}, {2, " No   "}, {9, " Help "}, {10, " Back "}}),
                  .fields = warning_fields};

constexpr int KEYMAP_F2 = KEYMAP_F1 + 1;
constexpr int KEYMAP_F5 = KEYMAP_F1 + 4;
constexpr int CODE_ACCEPT = -36;
constexpr int CODE_DECLINE = -35;
constexpr int CODE_STAY = -39;

int read_tracking() {
  if (port_open(tracking_port) != LinkError::none) return 0;
  const int index = port_index(tracking_port);
  tracking_image = RadioImage{};
  const LinkError result =
      prepare_radio(index, tracking_image.bytes.data(), tracking_identification);
  delay(PAUSE_AFTER_READ);
  radio_end_session(index);
  port_close(tracking_port);
  return result == LinkError::none ? 1 : 0;
}

// The run's context while the screen runs from the main menu (for the programming log).
MaintContext* tracking_context = nullptr;

void log_tracking_write(int index, const char* result) {
  if (tracking_context != nullptr) {
    log_maint_write(*tracking_context, tracking_identification, "tracking data", result);
    return;
  }
  append_maint_log(index, tracking_identification, "tracking data", result);
}

void write_tracking() {
  if (port_open(tracking_port) != LinkError::none) return;
  const int index = port_index(tracking_port);
  link_message("Writing tracking data to the radio", MSG_STANDBY);

  std::array<std::uint8_t, TRACKING_POINTS> points{};
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = static_cast<std::uint8_t>(level_from_hex(tracking_text[i]) & 0xFF);
  const TrackingWrite result = send_tracking(index, tracking_image, points);
  if (result != TrackingWrite::no_wake) delay(PAUSE_AFTER_WRITE);
  radio_end_session(index);
  port_close(tracking_port);

  switch (result) {
    case TrackingWrite::written:
      log_tracking_write(index, "verified");
      break;
    case TrackingWrite::no_wake:
      link_message("Error - Check Connections. Recycle power on radio.", MSG_CONTINUE);
      break;
    case TrackingWrite::send_failed:
      log_tracking_write(index, "failed: not sent");
      link_message("Write Error - Data not updated in radio.", MSG_CONTINUE);
      break;
    case TrackingWrite::not_verified:
      log_tracking_write(index, "failed: read back differs");
      link_message("Write Error - Data not updated in radio.", MSG_CONTINUE,
                   "The radio's tracking data differ from what was sent.");
      break;
  }
}

void tracking_warning() {
  if (form_open(&warning_form) == 0) return;
  form_fill(&warning_form);
  form_draw(&warning_form);
  key_discard_typeahead();  // F1 here writes the tracking data: only a key pressed now answers
  key_map[KEYMAP_F1] = CODE_ACCEPT;
  key_map[KEYMAP_F2] = CODE_DECLINE;
  const int key = form_run(&warning_form, 0);
  form_close(&warning_form);
  if (key == CODE_ACCEPT) write_tracking();
  key_map[KEYMAP_F1] = static_cast<std::int8_t>(KEY_F1);
  key_map[KEYMAP_F2] = static_cast<std::int8_t>(KEY_F2);
}

}  // namespace

bool tracking_data_screen(int port) {
  tracking_port = port;
  if (read_tracking() == 0) return false;
  const ConstBlock t = tracking_image.block(image_map::tracking.offset / BLOCK_SIZE);
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < TRACKING_POINTS; ++i) {
    const std::uint8_t v = t[TRACKING_POINT_BYTES[i]];
    tracking_text[i][0] = HEX[v >> 4];
    tracking_text[i][1] = HEX[v & 0x0F];
    tracking_text[i][2] = '\0';
  }

  title_draw(title_window, MAINT_MAKER, MAINT_PRODUCT, "Tracking Data", "L1-A");
  Form* form = is_800_radio(tracking_image[HDR_BAND_LETTER]) ? &talkaround_form : &plain_form;
  if (form_open(form) != 0) {
    form_fill(form);
    form_draw(form);
    for (;;) {
      key_map[KEYMAP_F5] = CODE_ACCEPT;
      const int key = form_run(form, 0);
      if (key == CODE_ACCEPT) {
        key_map[KEYMAP_F5] = static_cast<std::int8_t>(KEY_F5);
        tracking_warning();
        continue;
      }
      if (key == KEY_BACK || key == CODE_STAY) break;
    }
    form_close(form);
    key_map[KEYMAP_F5] = static_cast<std::int8_t>(KEY_F5);
  }
  return true;
}

int tracking_data(MaintContext& context) {
  // A failed read returns with the main menu's title block as it was.
  tracking_context = &context;
  const bool shown = tracking_data_screen(context.port);
  tracking_context = nullptr;
  if (shown) draw_main_title("L0-A");
  return 1;
}
