/*
 * Turns one personality record into a plain-text report, built front to back in a single string.
 * report_text chooses the sections by radio type and hands the same Report to a writer for each,
 * so the order of calls is the order of the output. Pieces commonly lead with their line break,
 * which lets the next put continue the same line. The writers read the record and never change it;
 * what they print depends on its flag bits and on mode_count. The functions outside the unnamed
 * namespaces also replace control characters, list doubts about a record and split combined
 * channel numbers.
 */
#include "persprint/report.h"

#include <cstdarg>
#include <cstdint>
#include <string>

#include "common/text.h"

namespace {

// Collects the report text. Every piece goes through one printf-style call, so each layout
// string below is written exactly as it reads, spaces included.
class Report {
 public:
  // Formats into a stack buffer first and appends the result; only a piece that does not fit is
  // formatted a second time, straight into text_.
  RVX_PRINTF(2, 3) void put(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // A negative result is a formatting error: the piece is dropped and the text stays as it was.
    if (n < 0) return;
    // vsnprintf returns the full length without the terminator, so 511 characters still fit in
    // buf, while 512 would have been cut and take the path below.
    if (static_cast<std::size_t>(n) < sizeof buf) {
      text_.append(buf, static_cast<std::size_t>(n));
      return;
    }
    // Longer than the buffer (a long personality path): format again into the text itself.
    const std::size_t at = text_.size();
    // One extra byte makes room for the terminator that vsnprintf writes; the last resize cuts it
    // off again, or the report would hold a zero byte in the middle.
    text_.resize(at + static_cast<std::size_t>(n) + 1);
    // The first vsnprintf used up the argument list, so it has to be started again before a second
    // pass.
    va_start(args, format);
    std::vsnprintf(text_.data() + at, static_cast<std::size_t>(n) + 1, format, args);
    va_end(args);
    text_.resize(at + static_cast<std::size_t>(n));
  }
  // Returned as a reference that can be changed, so that report_text can move the finished string
  // out.
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// A fixed-size text field as a terminated string, never read past its end, with control
// characters shown as REPORT_CONTROL_PLACEHOLDER.
template <std::size_t N>
std::string str(const char (&field)[N]) {
  return report_visible_text(field_text(field));
}

// For answers that end a line or stand in a one-letter column; yes_no below pads "No " to the
// width of "Yes" so that both answers take the same space.
const char* yn(bool set) { return set ? "Y" : "N"; }
const char* yes_no(bool set) { return set ? "Yes" : "No "; }
// Small integers passed through "..." are promoted to int; this makes the argument the unsigned
// that %u expects.
unsigned u(unsigned value) { return value; }

// Mode 1 counts as present even when mode_count is 0. There is no upper limit here, so callers
// keep mode within 1 to MAX_MODES themselves.
bool mode_shown(const PersonalityRecord& r, int mode) { return mode == 1 || mode <= r.mode_count; }

// Modes the channel listing and the per-mode grids can hold, whatever mode_count says.
int listed_modes(const PersonalityRecord& r) {
  // Clamps to 1 to MAX_MODES: a mode_count of 0 gives 1, and one above MAX_MODES gives MAX_MODES.
  return r.mode_count < MAX_MODES ? (r.mode_count < 1 ? 1 : r.mode_count) : MAX_MODES;
}

// Date, radio type, band and file name. tm_mon counts from 0 and gets 1 added, while tm_year is
// printed as it is: month 11, day 31, year 124 reads "12-31-124". An unknown radio type prints no
// type at all, and a band without a BandInfo leaves both ends of the range empty.
void header(Report& out, const PersonalityRecord& r, std::string_view path, const std::tm& today) {
  const BandInfo* band = band_info(r.band);
  out.put("\nDate: %d-%d-%d", today.tm_mon + 1, today.tm_mday, today.tm_year);
  switch (r.radio_type) {
    case RADIO_SCAN: out.put("    Radio type: Scan (4 Key)"); break;
    case RADIO_SYSTEM: out.put("    Radio type: System (16 Key)"); break;
    case RADIO_STANDARD: out.put("    Radio type: Standard"); break;
    default: break;
  }
  out.put("    Freq. range: %s - %s", band ? band->label : "", band ? band->range : "");
  out.put("\n\nPersonality: %s", visible_file_name(path).c_str());
  out.put("\n");
  // The date decides for both lines: without one, the software revision is left out too, even if
  // it is filled in.
  if (r.programmed_date[0] != '\0') {
    out.put("\nLast programmed date:  %s", str(r.programmed_date).c_str());
    out.put("          Software Revision: %s", str(r.software_revision).c_str());
  }
  out.put("\n");
}

// All eight lines are text, the last one included: its first two bytes are not read as
// the modes of the priority channels.
void radio_text(Report& out, const PersonalityRecord& r) {
  // Lines whose first byte is zero are skipped without a gap; if all are empty, only the heading
  // remains.
  out.put("\nRadio Text");
  for (const auto& line : r.radio_text) {
    if (line[0] != '\0') out.put("\n   %s", str(line).c_str());
  }
  out.put("\n");
}

// Two layouts: the System radio has modes and so gets mode numbers and a home channel grid, and
// every other type, unknown ones included, takes the short layout in the else branch.
void radio_options(Report& out, const PersonalityRecord& r) {
  const bool system = r.radio_type == RADIO_SYSTEM;
  const std::uint8_t f = r.radio_flags;
  out.put("\nRadio Options");
  out.put("\n   Serial          : %s", str(r.serial).c_str());
  out.put("\n   Beep            : %s", yn(f & RADIO_BEEP));
  if (system) {
    out.put("\n   Chnls/Mode      : %u", u(r.channels_per_mode));
    out.put("                       Max No Modes: %u", u(r.mode_count));
  }
  out.put("\n   Min Vol         : %u", u(r.min_volume));
  out.put("                  Home Key Disabled: %s", yn(f & RADIO_HOME_KEY_DISABLED));
  out.put("\n   Chnl Ramp Around: %s", yn(f & RADIO_RAMP_AROUND));
  if (system) {
    out.put("\n   Powr Up         : ");
    if (f & RADIO_POWER_UP_PROGRAMMED) {
      out.put("Programmed");
      out.put("      Pwr Up Mode: %u", u(r.power_up_mode));
      out.put("      Pwr Up Ch: %u", u(r.power_up_channel));
    } else {
      out.put("Selected");
    }
    out.put("\n   Pwr Up Volume   : %u", u(r.power_up_volume));
    // In the System layout a disabled home key hides the whole home channel part; the short layout
    // prints its home channel regardless of that flag.
    if (!(f & RADIO_HOME_KEY_DISABLED)) {
      out.put("\n   Home Ch         : %s", (f & RADIO_ONE_HOME) ? "Radio" : "Mode");
      if (f & RADIO_ONE_HOME) {
        // With one home channel for the whole radio, entry 0 holds it and home_mode names its
        // mode. Otherwise entry m - 1 belongs to mode m.
        out.put("\n   Home Ch         : %u", u(r.home_channels[0]));
        out.put("        Home Mode: %u", u(r.home_mode));
      } else {
        // Indexed by mode number. Entries 0 and 1 are fillers, as mode 1 is printed ahead of the
        // loop, and the label of mode 5 carries the line break that starts the second row of four.
        static const char* const labels[MAX_MODES + 1] = {
            "", "", "    2 - ", "    3 - ", "    4 - ", "\n    5 - ", "    6 - ", "    7 - ", "    8 - "};
        out.put("\n");
        out.put("\n   Mode Ch   Mode Ch   Mode Ch   Mode Ch");
        out.put("\n    1 - %2u", u(r.home_channels[0]));
        for (int m = 2; m <= MAX_MODES; ++m) {
          out.put("%s", labels[m]);
          // A mode above mode_count keeps its label and gets two blanks, the width of %2u, so the
          // columns after it stay in place.
          if (r.mode_count >= m) {
            out.put("%2u", u(r.home_channels[m - 1]));
          } else {
            out.put("  ");
          }
        }
      }
    }
  } else {
    out.put("\n   Pwr Up Volume   : %u", u(r.power_up_volume));
    out.put("\n   Home Ch         : %u", u(r.home_channels[0]));
    out.put("\n   Powr Up         : ");
    if (f & RADIO_POWER_UP_PROGRAMMED) {
      out.put("Programmed");
      out.put("                 Pwr Up Ch: %u", u(r.power_up_channel));
    } else {
      out.put("Selected");
    }
  }
  out.put("\n");
}

// Tones are stored in tenths, so 1000 prints as 100.0. The two rows below the tones give one
// character for each mode, gathered first and then printed in a single call.
void page47_system(Report& out, const PersonalityRecord& r) {
  const auto& g1 = r.p47_group1_tones;
  const auto& g2 = r.p47_group2_tones;
  out.put("\nPage 47 Data");
  out.put("\n   Group 1 : ");
  out.put("  Tones - A: %5.1f  B: %5.1f  C: %5.1f  D: %5.1f", g1[0] / 10.0, g1[1] / 10.0,
          g1[2] / 10.0, g1[3] / 10.0);
  out.put("\n   Group 2 : ");
  out.put("  Tones - A: %5.1f  B: %5.1f  C: %5.1f  D: %5.1f", g2[0] / 10.0, g2[1] / 10.0,
          g2[2] / 10.0, g2[3] / 10.0);
  out.put("\n\n   Page 47 Disabled After PTT :%s", yn(r.p47_flags & P47_DISABLED_AFTER_PTT));
  out.put("\n   Page 47 With Squelch Tones :%s", (r.p47_flags & P47_AND_SQUELCH) ? "And" : "Or");
  out.put("\n\n                   ----------------------");
  out.put("MODES");
  out.put("-----------------------");
  out.put("\n                   1      2      3      4");
  out.put("      5      6      7      8");
  out.put("\n                   --------------------------------------------------");
  char group[MAX_MODES];
  char qx[MAX_MODES];
  // Mode m is bit m - 1 in both masks: mode 3 tests 0x04. A set bit means group 2 or QX format
  // "Y". Modes the radio does not have become blanks, which keeps the columns under their numbers.
  for (int m = 1; m <= MAX_MODES; ++m) {
    const bool shown = mode_shown(r, m);
    group[m - 1] = !shown ? ' ' : (r.p47_decode_group_mask & (1u << (m - 1))) ? '2' : '1';
    qx[m - 1] = !shown ? ' ' : (r.qx_format & (1u << (m - 1))) ? 'Y' : 'N';
  }
  out.put("\n   Decode Group:   %c      %c      %c      %c      %c      %c      %c      %c",
          group[0], group[1], group[2], group[3], group[4], group[5], group[6], group[7]);
  out.put("\n      QX Format:   %c      %c      %c      %c      %c      %c      %c      %c",
          qx[0], qx[1], qx[2], qx[3], qx[4], qx[5], qx[6], qx[7]);
  out.put("\n");
  out.put("\n");
}

// Here qx_format is a plain yes or no for the whole radio, any nonzero value meaning yes, unlike
// the bit for each mode in page47_system. Tone D is printed only with QX format on.
void page47_scan(Report& out, const PersonalityRecord& r) {
  const auto& g1 = r.p47_group1_tones;
  out.put("\nPage 47 Data");
  out.put("\n   QX Format: %s", r.qx_format != 0 ? "Yes" : "No");
  out.put("\n            P47 w/ST: %s", (r.p47_flags & P47_AND_SQUELCH) ? "And" : "Or ");
  if (r.qx_format != 0) {
    out.put("\n\n   Tones - A: %4.1f   B: %4.1f   C: %4.1f   D: %4.1f", g1[0] / 10.0,
            g1[1] / 10.0, g1[2] / 10.0, g1[3] / 10.0);
  } else {
    out.put("\n\n   Tones - A: %4.1f   B: %4.1f   C: %4.1f", g1[0] / 10.0, g1[1] / 10.0,
            g1[2] / 10.0);
  }
  out.put("\n\n   Page 47 Disabled After PTT :%s", yn(r.p47_flags & P47_DISABLED_AFTER_PTT));
  out.put("\n");
}

// Disabling Dtmf hides only the mode grid; the tone lengths, the pause delay and the phone numbers
// are printed either way.
void dtmf_options(Report& out, const PersonalityRecord& r) {
  out.put("\nDtmf Options");
  out.put("\n   Dtmf  : ");
  if (!(r.dtmf_flags & DTMF_ENABLED)) {
    out.put("Disabled");
  } else {
    out.put("Enabled");
    struct Cell {
      int mode;
      const char* label;
    };
    // Listed in print order, not mode order: the odd modes fill the first row and the even ones
    // the second. The labels of modes 1 and 2 hold the line breaks, so reordering the entries
    // breaks the rows.
    static const Cell grid[MAX_MODES] = {
        {1, "\n   Mode 1: "}, {3, "   Mode 3: "}, {5, "   Mode 5: "}, {7, "   Mode 7: "},
        {2, "\n   Mode 2: "}, {4, "   Mode 4: "}, {6, "   Mode 6: "}, {8, "   Mode 8: "},
    };
    for (const Cell& cell : grid) {
      const char* value = !mode_shown(r, cell.mode) ? "   "
                          : (r.dtmf_mode_mask & (1u << (cell.mode - 1))) ? "Yes"
                                                                           : "No ";
      out.put("%s%s", cell.label, value);
    }
  }
  out.put("\n");
  out.put("\n   Audible tones    : %s", yes_no(r.dtmf_flags & DTMF_AUDIBLE));
  out.put("\n   Dtmf pause delay : %4u Msecs", u(r.dtmf_pause_ms));
  out.put("\n   0-9 Tone length  : %3u Msecs", u(r.dtmf_digit_ms));
  out.put("\n   *,# Tone length  : %3u Msecs", u(r.dtmf_star_hash_ms));
  out.put("\n");
  out.put("\n      Phone Numbers");
  out.put("          Phone Numbers");
  // The index is the number printed beside the entry, running from 1 to 9; entry 0 is not printed.
  const auto& p = r.phone_numbers;
  out.put("\n   1 %-17s    2 %-17s", str(p[1]).c_str(), str(p[2]).c_str());
  out.put("\n   3 %-17s    4 %-17s", str(p[3]).c_str(), str(p[4]).c_str());
  out.put("\n   5 %-17s    6 %-17s", str(p[5]).c_str(), str(p[6]).c_str());
  out.put("\n   7 %-17s    8 %-17s", str(p[7]).c_str(), str(p[8]).c_str());
  out.put("\n   9 %-17s", str(p[9]).c_str());
  out.put("\n");
}

// Start Delay is printed whether or not emergency is enabled, as it completes the same line; the
// lines after it need emergency enabled.
void star_options(Report& out, const PersonalityRecord& r) {
  const std::uint8_t f = r.star_flags;
  out.put("\nQX Star Options");
  out.put("\n   QX Star             : %s", (f & STAR_ENABLED) ? "Enabled" : "Disabled");
  out.put("                       ID: %6u", u(r.star_id));
  out.put("\n   Emergency           : ");
  if (!(f & STAR_EMERGENCY_ENABLED)) {
    out.put("Disabled");
    out.put("              Start Delay: %3u Msecs", u(r.emergency_start_delay_ms));
  } else {
    out.put("Enabled");
    out.put("              Start Delay: %3u Msecs", u(r.emergency_start_delay_ms));
    out.put("\n   Emerg from Home Key : %s", yes_no(f & STAR_EMERGENCY_HOME_KEY));
    out.put("\n   Lock on Emerg Chan  : %s", yes_no(f & STAR_EMERGENCY_LOCK));
    out.put("\n   Emergency Channel   : ");
    if (!(f & STAR_EMERGENCY_PROGRAMMED)) {
      out.put("Selected");
    } else {
      out.put("Programmed");
      // A Scan radio has no modes to name, so it gets the channel alone; other types get mode and
      // channel.
      if (r.radio_type == RADIO_SCAN) {
        out.put("\n   Channel             : %2u", u(r.emergency_channel));
      } else {
        out.put("       Mode : %2u", u(r.emergency_mode));
        out.put("    Channel : %2u", u(r.emergency_channel));
      }
    }
  }
  out.put("\n");
}

// One row under the "Mode 1 2 3 ..." heading. Mode 1 is printed without a check, then the others
// up to mode_count. Each further entry is three characters wide to match the heading. The
// parameter type fixes the array at 8 entries, so MAX_MODES must not grow past that without
// changing it.
void priority_row(Report& out, const PersonalityRecord& r, const char* label,
                  const std::uint8_t (&channels)[8]) {
  out.put("%s%2u", label, u(channels[0]));
  for (int m = 2; m <= MAX_MODES && m <= r.mode_count; ++m) out.put(" %2u", u(channels[m - 1]));
}

// The priority channel arrays have two meanings. With scan across modes, entry 0 is one combined
// mode-and-channel number and is split for printing; without it, entry m - 1 is the plain channel
// of mode m and priority_row prints the row.
void scan_options_system(Report& out, const PersonalityRecord& r) {
  const std::uint8_t f = r.scan_flags;
  const bool across = f & SCAN_ACROSS_MODES;
  auto split = [&](std::uint8_t v) { return split_channel_number(v, r.channel_number_stride); };
  out.put("\nScan Options");
  out.put("\n   Scan             : %s", (f & SCAN_ENABLED) ? "Enabled" : "Disabled");
  out.put("                W/Sqlch Tone: %s", yes_no(f & SCAN_WITH_TONES));
  out.put("\n   Rx Hang and Scan");
  out.put("\n       Resume Delay : %4.1f Secs", r.scan_resume_delay / 10.0);
  out.put("\n   Fixed List       : %s", yes_no(f & SCAN_FIXED_LIST));
  out.put("\n\n   P1 Channel       : ");
  if (f & SCAN_P1_SELECTED) {
    out.put("Selected");
    out.put("\n   Scan Across Modes: ");
    if (across) {
      const ModeChannel p2 = split(r.p2_channels[0]);
      out.put("Yes");
      out.put("\n\n   P2 Mode : %3u", p2.mode);
      out.put("   P2 Channel : %3u", p2.channel);
    } else {
      out.put("No");
      out.put("\n\n   Mode       1  2  3  4  5  6  7  8");
      priority_row(out, r, "\n   P2 Ch    ", r.p2_channels);
    }
    // A P1 that follows the selected channel has no stored number or programming mode to print, so
    // the section ends here with P2 alone.
    return;
  }
  out.put("Programmed");
  // How P1 is programmed is shown only when the scan list is not fixed.
  if (!(f & SCAN_FIXED_LIST)) {
    out.put("\n   P1 Programming   : %s", (f & SCAN_P1_FIXED) ? "Fixed" : "Keypad");
  }
  out.put("\n   Scan Across Modes: ");
  if (across) {
    const ModeChannel p1 = split(r.p1_channels[0]);
    const ModeChannel p2 = split(r.p2_channels[0]);
    out.put("Yes");
    out.put("\n\n   P1 Mode : %3u", p1.mode);
    out.put("   P1 Channel : %3u", p1.channel);
    out.put("\n\n   P2 Mode : %3u", p2.mode);
    out.put("   P2 Channel : %3u", p2.channel);
  } else {
    out.put("No ");
    out.put("\n\n   Mode       1  2  3  4  5  6  7  8");
    priority_row(out, r, "\n   P1 Ch    ", r.p1_channels);
    priority_row(out, r, "\n   P2 Ch    ", r.p2_channels);
  }
}

// Counterpart of scan_options_system for a radio without modes: only entry 0 of each priority
// array is read, and it is printed as a channel number without splitting.
void scan_options_scan(Report& out, const PersonalityRecord& r) {
  const std::uint8_t f = r.scan_flags;
  out.put("\nScan Options");
  out.put("\n   Scan           : %s", (f & SCAN_ENABLED) ? "Enabled" : "Disabled");
  out.put("            W/Sqlch Tone: %s", yes_no(f & SCAN_WITH_TONES));
  out.put("\n   Rx Hang and Scan");
  out.put("\n      Resume Delay: %4.1f Secs", r.scan_resume_delay / 10.0);
  out.put("\n   Fixed List     : %s", yes_no(f & SCAN_FIXED_LIST));
  out.put("\n\n   P1 Channel     : ");
  if (f & SCAN_P1_SELECTED) {
    out.put("Selected");
    out.put("\n   P2 Channel : %3u", u(r.p2_channels[0]));
  } else {
    out.put("Programmed");
    if (!(f & SCAN_FIXED_LIST)) {
      out.put("\n   P1 Programming : %s", (f & SCAN_P1_FIXED) ? "Fixed" : "Keypad");
    }
    out.put("\n\n   P1 Channel     : %3u", u(r.p1_channels[0]));
    out.put("\n   P2 Channel     : %3u", u(r.p2_channels[0]));
  }
  out.put("\n");
}

// Text of one side's squelch tone, at most "I4095" or "409.5".
std::string tone_text(ToneType type, std::uint16_t tone) {
  // The tone word also carries option flags, such as TX_TONE_TNE and RX_TONE_LIT, which must be
  // masked off before the value is printed.
  const unsigned value = tone & TONE_VALUE_MASK;
  char buf[16];
  // For example, value 23 reads "023" as digital and "I23" as inverted, and 1000 reads "100.0" as
  // a frequency. A new ToneType needs its own case, because buf is filled only inside the cases.
  switch (type) {
    case ToneType::none: return "None";
    case ToneType::digital: std::snprintf(buf, sizeof buf, "%03u", value); break;
    case ToneType::frequency: std::snprintf(buf, sizeof buf, "%.1f", value / 10.0); break;
    case ToneType::inverted: std::snprintf(buf, sizeof buf, "I%u", value); break;
  }
  return buf;
}

// Frequency codes are read as signed 16-bit numbers.
double side_mhz(std::uint16_t code, const PersonalityRecord& r, std::uint8_t step_bit,
                const ChannelSlot& s) {
  // The cast matters from 0x8000 up: 0xFFFF goes in as -1, not 65535. Transmit and receive have
  // separate step bits, so the caller passes the one that belongs to the code.
  return frequency_mhz(static_cast<std::int16_t>(code), r.band, (s.slot_flags & step_bit) != 0);
}

// Same answer as yn, but as a single character for %c.
char flag(unsigned value, unsigned bit) { return (value & bit) ? 'Y' : 'N'; }

// Two lines for one channel: transmit frequency and tone with all the options, then the receive
// pair beneath. The ten flags follow the heading from Tne to Txl and come from three different
// words (tx_tone, rx_tone, slot_flags), so a change of order must be made here and in the heading
// together.
void channel_line_scan_system(Report& out, const PersonalityRecord& r, const ChannelSlot& s, int c) {
  out.put("\n%2d %9.5f  %6s  %3u  %c   %c   %c   %c   %c   %c   %c   %c   %c   %c  %-7s", c,
          side_mhz(s.tx_code, r, SLOT_TX_6K25, s), tone_text(tx_tone_type(s), s.tx_tone).c_str(),
          u(s.cct), flag(s.tx_tone, TX_TONE_TNE), flag(s.tx_tone, TX_TONE_HI),
          flag(s.tx_tone, TX_TONE_QXSTAR), flag(s.tx_tone, TX_TONE_SCN),
          flag(s.rx_tone, RX_TONE_LIT), flag(s.rx_tone, RX_TONE_P47), flag(s.rx_tone, RX_TONE_OS),
          flag(s.slot_flags, SLOT_ST), flag(s.rx_tone, RX_TONE_STE), flag(s.slot_flags, SLOT_TXL),
          str(s.name).c_str());
  // The three leading blanks stand in for the channel number and its space, which puts the receive
  // values directly under the transmit ones.
  out.put("\n   %9.5f  %6s", side_mhz(s.rx_code, r, SLOT_RX_6K25, s),
          tone_text(rx_tone_type(s), s.rx_tone).c_str());
}

// Both frequencies and both tones share one line here. Only six options are shown; Qx*, Scn, P47
// and ST have no column in the Standard heading.
void channel_line_standard(Report& out, const PersonalityRecord& r, const ChannelSlot& s, int c) {
  out.put("\n%2d %9.5f %9.5f %6s %6s  %3u   %c  %c   %c   %c  %c   %c  %-7s", c,
          side_mhz(s.tx_code, r, SLOT_TX_6K25, s), side_mhz(s.rx_code, r, SLOT_RX_6K25, s),
          tone_text(tx_tone_type(s), s.tx_tone).c_str(),
          tone_text(rx_tone_type(s), s.rx_tone).c_str(), u(s.cct), flag(s.tx_tone, TX_TONE_TNE),
          flag(s.tx_tone, TX_TONE_HI), flag(s.rx_tone, RX_TONE_LIT), flag(s.rx_tone, RX_TONE_OS),
          flag(s.rx_tone, RX_TONE_STE), flag(s.slot_flags, SLOT_TXL), str(s.name).c_str());
}

// Each mode lists its first channel, in use or not, and then channels while the next slot is
// in use, up to 48. A further mode is listed while its first slot is in use.
void channels_scan_system(Report& out, const PersonalityRecord& r) {
  out.put("\n\n\nChannel Data");
  const int modes = listed_modes(r);
  for (int m = 1; m <= MAX_MODES; ++m) {
    out.put("\n\n   Mode: %d ", m);
    out.put("\n\n   ---Frequencies--- Sqlch Tones ");
    out.put("--------------Channel Options------------- ");
    out.put("\nCh  Tx\\Rx      Tx\\Rx  ");
    out.put("Cct Tne  Hi Qx* Scn Lit P47  Os  ST Ste Txl Name\n");
    int c = 1;
    channel_line_scan_system(out, r, mode_slot(r, m, c), c);
    // The limit is tested first so that mode_slot is never asked for a slot past the last one. The
    // first gap ends the mode: with slots 1, 2 and 4 in use, 1 and 2 are listed and 4 is not.
    while (c < MAX_CHANNELS_PER_MODE && mode_slot(r, m, c + 1).rx_code != 0) {
      ++c;
      channel_line_scan_system(out, r, mode_slot(r, m, c), c);
    }
    // Again the limit comes before the lookup. A mode whose first slot is empty ends the whole
    // listing, even if later modes hold channels.
    if (m + 1 > modes || mode_slot(r, m + 1, 1).rx_code == 0) break;
  }
  // report_fuzz.cpp searches for this closing text, including its line break, in each report, so
  // both channel listings have to keep it.
  out.put("\n\n   * * * * End of Data * * * *\n");
}

// One list from the start of the table, numbered 1 to at most 64: every channel once.
void channels_standard(Report& out, const PersonalityRecord& r) {
  out.put("\n\n\nChannel Data");
  out.put("\n\n   ---Frequencies----- Sqlch Tones ");
  out.put("----------Channel Options-------- ");
  out.put("\nCh    Tx       Rx        Tx     Rx    ");
  out.put("Cct  Tne Hi Lit Os Ste Txl Name\n");
  int c = 1;
  channel_line_standard(out, r, r.channels[0], c);
  // c is the number of the channel just printed, counted from 1, and therefore also the index of
  // the next one in the table. After the increment the same slot is c - 1.
  while (c < STANDARD_REPORT_CHANNELS && r.channels[c].rx_code != 0) {
    ++c;
    channel_line_standard(out, r, r.channels[c - 1], c);
  }
  out.put("\n\n  * * * * End of Data * * * *\n");
}

}  // namespace

// Takes unsigned char because a plain char may be signed, and bytes from 0x80 up would then be
// negative and count as below 0x20. Callers cast for this reason. Line breaks and tabs count as
// control characters too, so a name cannot split its row.
bool report_control_char(unsigned char c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Replaces byte for byte, so the length stays the same and padded columns keep their width.
std::string report_visible_text(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (report_control_char(static_cast<unsigned char>(c))) c = REPORT_CONTROL_PLACEHOLDER;
  return out;
}

namespace {
// Counts over field_text, the same text that str prints, so bytes that field_text leaves out are
// not counted.
template <std::size_t N>
int control_chars_in(const char (&field)[N]) {
  int n = 0;
  for (const char c : field_text(field)) n += report_control_char(static_cast<unsigned char>(c));
  return n;
}
}  // namespace

// Only reports doubts and never rejects the record. Each text is a single line without a line
// break, which report_fuzz.cpp checks.
std::vector<std::string> personality_warnings(const PersonalityRecord& r, long long file_size) {
  std::vector<std::string> out;
  // A negative file_size means the length is unknown and skips this test.
  if (file_size >= 0 && file_size != static_cast<long long>(PERSONALITY_SIZE))
    out.push_back("holds " + std::to_string(file_size) + " bytes, not " +
                  std::to_string(PERSONALITY_SIZE));
  if (r.radio_type > RADIO_STANDARD)
    out.push_back("radio type " + std::to_string(r.radio_type) + " is not 0, 1 or 2");
  if (r.band >= BAND_COUNT)
    out.push_back("band code " + std::to_string(r.band) + " is above " + std::to_string(BAND_COUNT - 1));
  int fields = 0;
  int chars = 0;
  // Called once for each field with its number of control characters: fields counts those with at
  // least one, chars adds them all up. Two names with 3 and 1 give "4 control characters in 2 text
  // fields".
  auto count = [&](int n) {
    fields += n > 0;
    chars += n;
  };
  // Goes through every slot of the table, including channels that the report does not list.
  for (const ChannelSlot& slot : r.channels) count(control_chars_in(slot.name));
  for (const auto& line : r.radio_text) count(control_chars_in(line));
  count(control_chars_in(r.serial));
  count(control_chars_in(r.programmed_date));
  count(control_chars_in(r.software_revision));
  for (const auto& number : r.phone_numbers) count(control_chars_in(number));
  if (fields > 0)
    out.push_back(std::to_string(chars) + " control characters in " + std::to_string(fields) +
                  " text fields (shown as '" + REPORT_CONTROL_PLACEHOLDER + "')");
  return out;
}

// Channels count from 1, hence the subtraction before dividing and the addition after. With stride
// 16, number 16 is mode 1, channel 16, and number 20 is mode 2, channel 4 (19 / 16 = 1, 19 % 16 =
// 3). Both zero tests must come first: number - 1 would wrap around, and a stride of 0 would
// divide by zero.
ModeChannel split_channel_number(unsigned number, unsigned stride) {
  if (number == 0) return {1, 0};
  if (stride == 0) return {0, number};
  return {(number - 1) / stride + 1, (number - 1) % stride + 1};
}

// A Standard radio gets the common part and its channel list. The other types continue with page
// 47, star and scan sections before the channels, and only System adds Dtmf. An unknown type
// follows the Scan path, except that its scan section is a bare heading.
std::string report_text(const PersonalityRecord& r, std::string_view personality_path,
                        const std::tm& today) {
  Report out;
  header(out, r, personality_path, today);
  radio_text(out, r);
  radio_options(out, r);
  if (r.radio_type == RADIO_STANDARD) {
    channels_standard(out, r);
    // text() returns a reference, so without std::move the whole report would be copied; out is
    // not used afterwards.
    return std::move(out.text());
  }
  if (r.radio_type == RADIO_SYSTEM) {
    page47_system(out, r);
    dtmf_options(out, r);
  } else {
    page47_scan(out, r);
  }
  star_options(out, r);
  if (r.radio_type == RADIO_SYSTEM) {
    scan_options_system(out, r);
  } else if (r.radio_type == RADIO_SCAN) {
    scan_options_scan(out, r);
  } else {
    out.put("\nScan Options");
  }
  channels_scan_system(out, r);
  return std::move(out.text());
}

