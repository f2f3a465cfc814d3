// The radio's own options and texts, and its signalling.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "persedit/editor_screens.h"
#include "exchange/values.h"
#include "screen/field.h"
#include "screen/form.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/pc_keys.h"
#include "screen/window.h"

using namespace edit_screens;

namespace {

// ---- the radio ------------------------------------------------------------------------------

// A screen of fields bound to paths of the whole record, with Save, the help keys and Back.
class RecordScreen : public PathScreen {
 public:
  using PathScreen::PathScreen;
  void run();
};

// Each pass rebuilds the screen and then lets the form run until a key ends it. Back leaves, Save
// calls the editor, and any other key just brings another pass. Leaving does not save here: only
// the F2 branch calls save().
void RecordScreen::run() {
  KeyMapChange keys;
  // F2 is made to deliver CODE_SAVE, the code tested in the loop. The function key labels given to
  // finish() in both constructors must agree with these two settings.
  plain_keys(keys).set(KEYMAP_F1, KEY_WINDOW_HELP).set(KEYMAP_F2, CODE_SAVE);
  // An early return here skips form_close(), which is paired only with a successful open.
  if (!form_open(&form_)) return;
  int start = 0;
  for (;;) {
    draw_title();
    fill();
    form_draw(&form_);
    const int key = form_run(&form_, start);
    // Remembers the field the user was in, so that after a save the form resumes there and not at
    // field 0.
    start = form_.current_field;
    // Tested before the save, so when the editor is stopping, even a Save key ends the loop
    // without saving.
    if (ed_.stopping() || key == KEY_BACK) break;
    if (key == CODE_SAVE) ed_.save(*this);
  }
  form_close(&form_);
}

// The constructor lays out the whole form, and RecordScreen::run() then drives it. The radio type
// is read once, during construction, so the choice of fields stays fixed for the life of the
// object.
class RadioScreen : public RecordScreen {
 public:
  explicit RadioScreen(Editor& editor) : RecordScreen(editor, "E3") {
    const bool standard = editor.session.record().radio_type == RADIO_STANDARD;
    label(1, 3, "Radio", RED);
    // The arguments run: label, row, column, width, kind, record path, help file. Shown fields
    // have no help file.
    add("Type:", 2, 3, 18, Kind::shown, "radio_type.name", nullptr);
    add("Band:", 2, 30, 4, Kind::shown, "band.label", nullptr);
    add("", 2, 41, 12, Kind::shown, "band.range", nullptr);
    // The label begins with the unit of the band range to its left, so these two fields must stay
    // next to each other.
    add("MHz  Serial:", 2, 52, 12, Kind::text, "serial", "pe_serial.hlp", false, true);
    if (!standard) add("Modes:", 3, 3, 1, Kind::number, "radio_options.mode_count", "pe_count.hlp");
    // A standard radio has no Modes field before this one, so the field moves from column 14 to
    // column 3 under a shorter label. The path is the same for both.
    add(standard ? "Channels:" : "Channels per mode:", 3, standard ? 3 : 14, 2, Kind::number,
        "radio_options.channels_per_mode", "pe_count.hlp");
    add("Beep:", 3, 41, 1, Kind::yes_no, "radio_options.beep", "pe_radio.hlp");
    add("Ramp around:", 3, 52, 1, Kind::yes_no, "radio_options.channel_ramp_around", "pe_radio.hlp");
    add("Power-up programmed:", 4, 3, 1, Kind::yes_no, "radio_options.power_up_programmed", "pe_radio.hlp");
    if (!standard) add("Mode:", 4, 30, 1, Kind::number, "radio_options.power_up_mode", "pe_radio.hlp");
    add("Channel:", 4, 41, 2, Kind::number, "radio_options.power_up_channel", "pe_radio.hlp");
    add("Home key disabled:", 4, 56, 1, Kind::yes_no, "radio_options.home_key_disabled", "pe_radio.hlp");
    add("Power-up volume:", 5, 3, 2, Kind::number, "radio_options.power_up_volume", "pe_volume.hlp");
    add("Minimum volume:", 5, 30, 2, Kind::number, "radio_options.min_volume", "pe_volume.hlp");
    label(7, 3, "Radio text", RED);
    for (int line = 0; line < 8; ++line) {
      static constexpr const char* NUMBERS[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
      add(NUMBERS[line], 8 + line / 2, 3 + (line % 2) * 38, 34, Kind::text,
          text_printf("radio_text[%d]", line), "pe_text.hlp");
    }
    finish("pe_radio.hlp", key_labels({{1, " Help "}, {2, " Save "}, {9, "F Help"}, {10, " Back "}}));
  }
};

// ---- the signalling ---------------------------------------------------------------------------

class SignallingScreen : public RecordScreen {
 public:
  explicit SignallingScreen(Editor& editor) : RecordScreen(editor, "E4") {
    static constexpr const char* NUMBERS[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    label(1, 3, "DTMF", RED);
    add("On:", 1, 12, 1, Kind::yes_no, "dtmf.enabled", "pe_dtmf.hlp");
    add("Audible:", 1, 18, 1, Kind::yes_no, "dtmf.audible_tones", "pe_dtmf.hlp");
    add("Modes:", 1, 29, 3, Kind::number, "dtmf.mode_mask", "pe_dtmf.hlp");
    add("Digit ms:", 1, 40, 4, Kind::number, "dtmf.digit_ms", "pe_dtmf.hlp");
    add("*# ms:", 1, 55, 4, Kind::number, "dtmf.star_hash_ms", "pe_dtmf.hlp");
    add("Pause ms:", 1, 64, 4, Kind::number, "dtmf.pause_ms", "pe_dtmf.hlp");
    // Four numbers to a row: n = 9 is labelled 10 and lands on row 4, column 22, just above the
    // Page 47 block on row 5.
    for (int n = 0; n < 10; ++n) {
      add(NUMBERS[n], 2 + n / 4, 3 + (n % 4) * 19, 16, Kind::text, text_printf("dtmf.phone_numbers[%d]", n),
          "pe_phone.hlp");
    }
    label(5, 3, "Page 47", RED);
    for (int g = 0; g < 2; ++g) {
      label(5 + g, 12, g == 0 ? "Group 1:" : "Group 2:");
      for (int t = 0; t < 4; ++t) {
        // The group number in the path counts from 1 but the tone index from 0: g = 1, t = 3 gives
        // page47.group2_tones_hz[3] at row 6, column 45. Its six columns end before the fields at
        // column 54.
        add("", 5 + g, 21 + t * 8, 6, Kind::number, text_printf("page47.group%d_tones_hz[%d]", g + 1, t),
            "pe_page47.hlp");
      }
    }
    add("Off after PTT:", 5, 54, 1, Kind::yes_no, "page47.disabled_after_ptt", "pe_page47.hlp");
    add("And sq. tones:", 6, 54, 1, Kind::yes_no, "page47.and_with_squelch_tones", "pe_page47.hlp");
    label(7, 3, "QX Star", RED);
    add("On:", 7, 12, 1, Kind::yes_no, "qx_star.enabled", "pe_qxstar.hlp");
    add("ID:", 7, 18, 5, Kind::number, "qx_star.id", "pe_qxstar.hlp");
    add("Emergency:", 7, 29, 1, Kind::yes_no, "qx_star.emergency_enabled", "pe_qxstar.hlp");
    add("From home key:", 7, 42, 1, Kind::yes_no, "qx_star.emergency_from_home_key", "pe_qxstar.hlp");
    add("Lock on channel:", 7, 59, 1, Kind::yes_no, "qx_star.lock_on_emergency_channel", "pe_qxstar.hlp");
    add("Emergency channel set:", 8, 12, 1, Kind::yes_no, "qx_star.emergency_channel_programmed",
        "pe_qxstar.hlp");
    // Added for every radio type, unlike the power-up mode in RadioScreen.
    add("Mode:", 8, 38, 1, Kind::number, "qx_star.emergency_mode", "pe_qxstar.hlp");
    add("Channel:", 8, 46, 2, Kind::number, "qx_star.emergency_channel", "pe_qxstar.hlp");
    add("Delay ms:", 8, 59, 5, Kind::number, "qx_star.emergency_start_delay_ms", "pe_qxstar.hlp");
    label(9, 3, "Scan", RED);
    add("On:", 9, 12, 1, Kind::yes_no, "scan.enabled", "pe_scan.hlp");
    add("With sq. tones:", 9, 18, 1, Kind::yes_no, "scan.with_squelch_tones", "pe_scan.hlp");
    add("Fixed list:", 9, 38, 1, Kind::yes_no, "scan.fixed_list", "pe_scan.hlp");
    add("Across modes:", 9, 54, 1, Kind::yes_no, "scan.across_modes", "pe_scan.hlp");
    add("Resume delay s:", 10, 12, 4, Kind::number, "scan.resume_delay_s", "pe_scan.hlp");
    add("P1 programming fixed:", 10, 34, 1, Kind::yes_no, "scan.p1_programming_fixed", "pe_scan.hlp");
    add("P1 selected:", 10, 59, 1, Kind::yes_no, "scan.p1_selected_channel", "pe_scan.hlp");
    // Other types get eight columns whatever radio_options.mode_count holds. The last starts at 37
    // + 7 * 5 = 72.
    const int modes = editor.session.record().radio_type == RADIO_STANDARD ? 1 : 8;
    for (int p = 0; p < 2; ++p) {
      label(11 + p, 12, p == 0 ? "P1 channel of each mode:" : "P2 channel of each mode:");
      for (int m = 0; m < modes; ++m) {
        add("", 11 + p, 37 + m * 5, 2, Kind::number, text_printf("scan.p%d_channels[%d]", p + 1, m),
            "pe_scan.hlp");
      }
    }
    finish("pe_signal.hlp", key_labels({{1, " Help "}, {2, " Save "}, {9, "F Help"}, {10, " Back "}}));
  }
};

}  // namespace

// The screen is built anew on each call, so it follows the radio type the record has at that
// moment.
void edit_screens::run_radio_screen(Editor& editor) {
  RadioScreen radio(editor);
  radio.run();
}

void edit_screens::run_signalling_screen(Editor& editor) {
  SignallingScreen signalling(editor);
  signalling.run();
}
