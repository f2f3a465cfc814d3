// Sample personalities as a radio shop would set them up. Each function describes one radio;
// the frequencies, tones and names are ordinary land-mobile values. To add a sample, write
// one more function and list it in SAMPLES.
#include "tools/mkpersonality/samples.h"

#include <array>

#include "tools/personality_fixture/personality_fixture.h"

using fixture::Channel;
using fixture::digital;
using fixture::inverted;
using fixture::no_tone;
using fixture::set_text;
using fixture::tone_hz;

namespace {

// Scan radio (4 keys) on VHF 150 - 174: a rural fire department, two modes.
PersonalityRecord scan_vhf() {
  // The arguments are radio type, band, number of modes and channels per mode. The record must
  // exist before the channels and settings below are put into it. Mode 1 lists six channels and
  // mode 2 three, within the eight allowed.
  PersonalityRecord r = fixture::make_personality(RADIO_SCAN, 1, 2, 8);
  // The position in the list is the channel number, and the home, emergency and priority settings
  // below refer to it, so a channel inserted in front shifts what they point to. WX comes sixth,
  // which the radio text repeats, and has no transmit frequency, no tone and a cct of 0.
  fixture::set_mode_channels(r, 1, {
      {.tx_mhz = 154.4300, .rx_mhz = 154.4300, .tx_tone = tone_hz(100.0), .rx_tone = tone_hz(100.0),
       .cct = 112, .name = "FIRE DSP", .tx_flags = TX_TONE_SCN, .rx_flags = RX_TONE_STE},
      {.tx_mhz = 153.8300, .rx_mhz = 154.2800, .tx_tone = tone_hz(131.8), .rx_tone = tone_hz(131.8),
       .cct = 112, .name = "FIRE RPT", .tx_flags = TX_TONE_SCN | TX_TONE_HI, .rx_flags = RX_TONE_STE},
      {.tx_mhz = 154.2650, .rx_mhz = 154.2650, .tx_tone = tone_hz(156.7), .rx_tone = tone_hz(156.7),
       .cct = 104, .name = "FIREGRND", .tx_flags = TX_TONE_SCN},
      {.tx_mhz = 154.2800, .rx_mhz = 154.2800, .tx_tone = no_tone(), .rx_tone = no_tone(),
       .cct = 96, .name = "MUTUAL"},
      {.tx_mhz = 155.4750, .rx_mhz = 155.4750, .tx_tone = digital(23), .rx_tone = digital(23),
       .cct = 120, .name = "INTEROP", .tx_flags = TX_TONE_TNE},
      {.tx_mhz = 0.0, .rx_mhz = 162.5500, .tx_tone = no_tone(), .rx_tone = no_tone(),
       .cct = 0, .name = "WX", .slot_flags = SLOT_TXL},
  });
  // EMS TAC at 158.9625 does not lie on a 5 kHz step and needs the 6.25 kHz step bit, the case the
  // Fixture test works through. HOSPITAL sends a tone but asks for none on receive.
  fixture::set_mode_channels(r, 2, {
      {.tx_mhz = 151.6250, .rx_mhz = 151.6250, .tx_tone = tone_hz(67.0), .rx_tone = tone_hz(67.0),
       .cct = 100, .name = "TRAINING", .tx_flags = TX_TONE_QXSTAR},
      {.tx_mhz = 158.9625, .rx_mhz = 158.9625, .tx_tone = digital(131), .rx_tone = digital(131),
       .cct = 104, .name = "EMS TAC", .slot_flags = SLOT_ST},
      {.tx_mhz = 159.1800, .rx_mhz = 155.1600, .tx_tone = tone_hz(146.2), .rx_tone = no_tone(),
       .cct = 108, .name = "HOSPITAL"},
  });

  // Text fields must keep room for their terminating NUL; the Samples test checks this for the
  // serial, the date, the radio text and the phone numbers.
  set_text(r.serial, "472CKD1183");
  r.radio_flags = RADIO_BEEP | RADIO_POWER_UP_PROGRAMMED | RADIO_RAMP_AROUND;
  r.min_volume = 4;
  r.power_up_volume = 12;
  // Mode and channel count from 1 and go with RADIO_POWER_UP_PROGRAMMED above: the radio of this
  // sample starts on FIRE DSP.
  r.power_up_mode = 1;
  r.power_up_channel = 1;
  r.home_mode = 1;
  // The array index is the mode number less one, while the value is a channel number that counts
  // from 1.
  r.home_channels[0] = 1;

  // One bit per mode, with bit 0 for mode 1, as in system_uhf, where 0x03 covers modes 1 and 2.
  r.qx_format = 1;
  r.p47_flags = P47_AND_SQUELCH;
  r.p47_group1_tones[0] = 3497;  // 349.7 Hz
  r.p47_group1_tones[1] = 6623;  // 662.3 Hz
  r.p47_group1_tones[2] = 8776;  // 877.6 Hz
  r.p47_group1_tones[3] = 11536;  // 1153.6 Hz

  r.star_flags = STAR_ENABLED | STAR_EMERGENCY_ENABLED | STAR_EMERGENCY_HOME_KEY |
                 STAR_EMERGENCY_PROGRAMMED;
  r.star_id = 1207;
  r.emergency_start_delay_ms = 500;
  // Mode 1, channel 1 is FIRE DSP; the pair goes with STAR_EMERGENCY_PROGRAMMED.
  r.emergency_mode = 1;
  r.emergency_channel = 1;

  r.scan_flags = SCAN_ENABLED | SCAN_WITH_TONES;
  r.scan_resume_delay = 35;
  // Without SCAN_ACROSS_MODES these are channel numbers within the mode of the index: FIRE DSP
  // comes first and FIRE RPT second in mode 1.
  r.p1_channels[0] = 1;
  r.p2_channels[0] = 2;

  // Month, day and years since 1900, separated by dashes. imagecheck reads three numbers from this
  // text and treats a record without them as never stamped.
  set_text(r.programmed_date, "3-14-124");
  // imagecheck passes this text on as the radio's identification when it rebuilds the image, so it
  // affects the result of that check.
  set_text(r.software_revision, "72");
  set_text(r.radio_text[0], "Millbrook Volunteer Fire Dept.");
  set_text(r.radio_text[1], "Engine 3 portable");
  set_text(r.radio_text[3], "Ch 6 is receive only (weather)");
  return r;
}

// System radio (16 keys) on UHF 450 - 470: a city public works fleet, four modes with a
// home channel in each, DTMF dialling and Page 47 paging.
PersonalityRecord system_uhf() {
  // Band 6, four modes and up to twelve channels in each. Only mode 1 uses all twelve; it is
  // filled by the loop below because its channels follow a regular pattern.
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 6, 4, 12);
  // The names run parallel to the channels, so both arrays must keep the same length. "FORESTRY"
  // has exactly the 8 characters a name may have.
  std::array<Channel, 12> works{};
  const char* const names[12] = {"WORKS 1", "WORKS 2", "STREETS", "WATER",   "SEWER",  "PARKS",
                                 "FLEET",   "TRAFFIC", "SIGNALS", "SNOW",    "FORESTRY",
                                 "SHOP"};
  for (int i = 0; i < 12; ++i) {
    // Receive frequencies rise by 25 kHz and transmit lies 5 MHz higher: i = 3 (WATER) receives on
    // 453.325 and sends on 458.325, and the last, i = 11, receives on 453.525.
    const double rx = 453.2500 + 0.0250 * i;
    // Tones alternate, 107.2 Hz for even i and 103.5 Hz for odd i, and the first two channels also
    // get TX_TONE_HI. The cast is needed because | yields an int, which braces would refuse to
    // narrow.
    works[static_cast<std::size_t>(i)] = {
        .tx_mhz = rx + 5.0, .rx_mhz = rx, .tx_tone = tone_hz(i % 2 ? 103.5 : 107.2),
        .rx_tone = tone_hz(i % 2 ? 103.5 : 107.2), .cct = 110, .name = names[i],
        .tx_flags = static_cast<std::uint16_t>(TX_TONE_SCN | (i < 2 ? TX_TONE_HI : 0)),
        .rx_flags = RX_TONE_STE};
  }
  fixture::set_mode_channels(r, 1, works);
  // UTIL 1 and UTIL 2 carry the Page 47 receive flag, which belongs with the group 2 tones chosen
  // for mode 2 further down. UTIL 2 sends code 351 normally and expects it inverted; slot_faults
  // looks both forms up under the same number.
  fixture::set_mode_channels(r, 2, {
      {.tx_mhz = 458.0125, .rx_mhz = 453.0125, .tx_tone = digital(245), .rx_tone = digital(245),
       .cct = 120, .name = "UTIL 1", .tx_flags = TX_TONE_SCN | TX_TONE_QXSTAR, .rx_flags = RX_TONE_P47},
      {.tx_mhz = 458.0375, .rx_mhz = 453.0375, .tx_tone = digital(351), .rx_tone = inverted(351),
       .cct = 120, .name = "UTIL 2", .tx_flags = TX_TONE_SCN, .rx_flags = RX_TONE_P47},
      {.tx_mhz = 460.5125, .rx_mhz = 460.5125, .tx_tone = tone_hz(192.8), .rx_tone = tone_hz(192.8),
       .cct = 96, .name = "ELECTRIC", .rx_flags = RX_TONE_LIT | RX_TONE_OS},
  });
  // At least two channels are needed here, because both the home channel and the second priority
  // channel of this mode are set to 2.
  fixture::set_mode_channels(r, 3, {
      {.tx_mhz = 465.0375, .rx_mhz = 465.0375, .tx_tone = tone_hz(151.4), .rx_tone = tone_hz(151.4),
       .cct = 100, .name = "CITYHALL"},
      {.tx_mhz = 462.5625, .rx_mhz = 462.5625, .tx_tone = tone_hz(162.2), .rx_tone = no_tone(),
       .cct = 100, .name = "EVNT TAC", .slot_flags = SLOT_ST},
  });
  // Receive-only channels: a transmit frequency of 0.0 becomes code 0, which slot_faults leaves
  // out of its band check, and no transmit tone is given to go with it.
  fixture::set_mode_channels(r, 4, {
      {.tx_mhz = 0.0, .rx_mhz = 460.0250, .tx_tone = no_tone(), .rx_tone = tone_hz(210.7),
       .cct = 0, .name = "POLICE", .slot_flags = SLOT_TXL},
      {.tx_mhz = 0.0, .rx_mhz = 460.0500, .tx_tone = no_tone(), .rx_tone = digital(446),
       .cct = 0, .name = "SHERIFF", .slot_flags = SLOT_TXL},
  });

  set_text(r.serial, "681TRL0447");
  r.radio_flags = RADIO_BEEP | RADIO_POWER_UP_PROGRAMMED;
  r.min_volume = 2;
  r.power_up_volume = 10;
  r.power_up_mode = 1;
  r.power_up_channel = 1;
  // RADIO_ONE_HOME is not among the flags, so each of the four modes has its own home channel
  // below. Mode 3 uses its second channel, EVNT TAC.
  r.home_mode = 1;
  r.home_channels[0] = 1;
  r.home_channels[1] = 1;
  r.home_channels[2] = 2;
  r.home_channels[3] = 1;

  // Page 47 tones are in tenths of a hertz, too: 3497 is 349.7 Hz, and the highest in group 2,
  // 14745, is 1474.5 Hz.
  r.p47_group1_tones[0] = 3497;
  r.p47_group1_tones[1] = 4593;
  r.p47_group1_tones[2] = 6623;
  r.p47_group1_tones[3] = 8776;
  r.p47_group2_tones[0] = 5688;
  r.p47_group2_tones[1] = 10098;
  r.p47_group2_tones[2] = 12210;
  r.p47_group2_tones[3] = 14745;
  r.p47_decode_group_mask = 0x02;  // mode 2 decodes group 2
  r.qx_format = 0x03;              // modes 1 and 2
  r.p47_flags = P47_DISABLED_AFTER_PTT;

  r.dtmf_flags = DTMF_ENABLED | DTMF_AUDIBLE;
  // Bit 0 stands for mode 1. Mode 4 is left out, and both of its channels are receive-only.
  r.dtmf_mode_mask = 0x07;  // modes 1 to 3
  r.dtmf_digit_ms = 100;
  r.dtmf_star_hash_ms = 150;
  r.dtmf_pause_ms = 1000;
  // Entries 1 to 4 and 9 are filled here. The numbers are kept as text, so they can hold *, # and
  // spaces as well as digits.
  set_text(r.phone_numbers[1], "5550142");
  set_text(r.phone_numbers[2], "5550199");
  set_text(r.phone_numbers[3], "*21#");
  set_text(r.phone_numbers[4], "1 802 555 0100");
  set_text(r.phone_numbers[9], "911");

  r.star_flags = STAR_ENABLED | STAR_EMERGENCY_ENABLED | STAR_EMERGENCY_LOCK |
                 STAR_EMERGENCY_PROGRAMMED;
  r.star_id = 4410;
  r.emergency_start_delay_ms = 720;
  r.emergency_mode = 1;
  r.emergency_channel = 1;

  r.scan_flags = SCAN_ENABLED | SCAN_WITH_TONES | SCAN_P1_FIXED;
  r.scan_resume_delay = 40;
  // One entry per mode, each counted within its own mode: 1 is WORKS 1 in the first entry and UTIL
  // 1 in the second. A mode given a priority channel must have that many channels.
  r.p1_channels[0] = 1;
  r.p1_channels[1] = 1;
  r.p1_channels[2] = 1;
  r.p1_channels[3] = 1;
  r.p2_channels[0] = 2;
  r.p2_channels[1] = 2;
  r.p2_channels[2] = 2;
  r.p2_channels[3] = 2;

  set_text(r.programmed_date, "11-2-123");
  set_text(r.software_revision, "81");
  set_text(r.radio_text[0], "City of Ashford - Public Works");
  set_text(r.radio_text[1], "Mode 1 works, 2 utilities, 3 city");
  set_text(r.radio_text[2], "Mode 4 monitor only");
  set_text(r.radio_text[5], "Shop: 555-0142");
  return r;
}

// System radio (16 keys) on 800: a county transit agency, three modes, one home channel
// for the whole radio and scanning across modes.
PersonalityRecord system_800() {
  // The 12 channels per mode also enter the priority channel numbers at the end of this function,
  // so a change here must be made there as well.
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, BAND_800, 3, 12);
  // Transmit lies 45 MHz below receive on the first two. TALKARND sends on the receive frequency
  // of BUS OPS with the same tone, so units hear each other directly.
  fixture::set_mode_channels(r, 1, {
      {.tx_mhz = 806.0125, .rx_mhz = 851.0125, .tx_tone = tone_hz(131.8), .rx_tone = tone_hz(131.8),
       .cct = 118, .name = "BUS OPS", .tx_flags = TX_TONE_SCN, .rx_flags = RX_TONE_STE},
      {.tx_mhz = 806.2625, .rx_mhz = 851.2625, .tx_tone = tone_hz(136.5), .rx_tone = tone_hz(136.5),
       .cct = 118, .name = "BUS SUPV", .tx_flags = TX_TONE_SCN, .rx_flags = RX_TONE_STE},
      {.tx_mhz = 851.0125, .rx_mhz = 851.0125, .tx_tone = tone_hz(131.8), .rx_tone = tone_hz(131.8),
       .cct = 118, .name = "TALKARND"},
  });
  fixture::set_mode_channels(r, 2, {
      {.tx_mhz = 807.5375, .rx_mhz = 852.5375, .tx_tone = digital(51), .rx_tone = digital(51),
       .cct = 126, .name = "PARATRAN", .tx_flags = TX_TONE_SCN},
      {.tx_mhz = 807.7875, .rx_mhz = 852.7875, .tx_tone = digital(523), .rx_tone = digital(523),
       .cct = 126, .name = "MAINT", .tx_flags = TX_TONE_SCN},
      {.tx_mhz = 809.0000, .rx_mhz = 854.0000, .tx_tone = tone_hz(100.0), .rx_tone = tone_hz(100.0),
       .cct = 126, .name = "SECURITY", .tx_flags = TX_TONE_SCN | TX_TONE_QXSTAR},
      {.tx_mhz = 809.2500, .rx_mhz = 854.2500, .tx_tone = tone_hz(100.0), .rx_tone = tone_hz(100.0),
       .cct = 126, .name = "YARD"},
  });
  fixture::set_mode_channels(r, 3, {
      {.tx_mhz = 821.0125, .rx_mhz = 866.0125, .tx_tone = tone_hz(156.7), .rx_tone = tone_hz(156.7),
       .cct = 100, .name = "ICALL", .slot_flags = SLOT_ST},
      {.tx_mhz = 821.5125, .rx_mhz = 866.5125, .tx_tone = tone_hz(156.7), .rx_tone = tone_hz(156.7),
       .cct = 100, .name = "ITAC 1"},
  });

  set_text(r.serial, "803ZXP2290");
  // With RADIO_ONE_HOME, one home mode and one entry in home_channels are enough.
  // RADIO_POWER_UP_PROGRAMMED is not set, so no power-up mode or channel is given, only the
  // volume.
  r.radio_flags = RADIO_ONE_HOME | RADIO_BEEP | RADIO_RAMP_AROUND;
  r.min_volume = 3;
  r.power_up_volume = 8;
  r.home_mode = 1;
  r.home_channels[0] = 1;

  // Two tones, 788.0 and 953.2 Hz, and two zero entries; no mode is marked for group 2 or for the
  // QX format.
  r.p47_group1_tones[0] = 7880;
  r.p47_group1_tones[1] = 9532;
  r.p47_group1_tones[2] = 0;
  r.p47_group1_tones[3] = 0;
  r.p47_decode_group_mask = 0;
  r.qx_format = 0;

  // Neither STAR_ENABLED nor STAR_EMERGENCY_PROGRAMMED is set, so this function gives no star_id
  // and no emergency mode or channel.
  r.star_flags = STAR_EMERGENCY_ENABLED;
  r.emergency_start_delay_ms = 360;

  // Scanning across modes: the priority channels are absolute channel numbers, 12 per mode.
  // Radio text line 8 stays empty, so its first two bytes are zero.
  r.scan_flags = SCAN_ENABLED | SCAN_ACROSS_MODES;
  r.scan_resume_delay = 25;
  r.p1_channels[0] = 1;       // mode 1 channel 1
  // Absolute number = (mode - 1) * 12 + channel, so mode 2, channel 3 (SECURITY) is 15.
  r.p2_channels[0] = 12 + 3;  // mode 2 channel 3

  // Unlike the other samples, this function sets no programming date or software revision.
  set_text(r.radio_text[0], "Harlan County Transit");
  set_text(r.radio_text[1], "Fleet radio - shop programs only");
  return r;
}

// Standard radio on VHF 136 - 160: a small forestry crew, one flat list of channels.
PersonalityRecord standard_vhf() {
  // A standard radio has a single mode, and its nine channels go in through set_standard_channels
  // as one list. No entry may lack a receive frequency, as the Samples test takes the first such
  // slot for the end. NARROW at 159.46875 lies 75 steps of 6.25 kHz above 159, which a 5 kHz step
  // cannot reach.
  PersonalityRecord r = fixture::make_personality(RADIO_STANDARD, 0, 1, 10);
  fixture::set_standard_channels(r, {
      {.tx_mhz = 151.1900, .rx_mhz = 151.1900, .tx_tone = tone_hz(110.9), .rx_tone = tone_hz(110.9),
       .cct = 108, .name = "CREW 1", .tx_flags = TX_TONE_HI},
      {.tx_mhz = 151.2500, .rx_mhz = 151.2500, .tx_tone = tone_hz(123.0), .rx_tone = tone_hz(123.0),
       .cct = 108, .name = "CREW 2"},
      {.tx_mhz = 159.2400, .rx_mhz = 151.3400, .tx_tone = tone_hz(88.5), .rx_tone = no_tone(),
       .cct = 108, .name = "FOREST R", .rx_flags = RX_TONE_STE},
      {.tx_mhz = 151.4150, .rx_mhz = 151.4150, .tx_tone = digital(25), .rx_tone = digital(25),
       .cct = 120, .name = "LOGGING", .tx_flags = TX_TONE_TNE, .rx_flags = RX_TONE_OS},
      {.tx_mhz = 151.4900, .rx_mhz = 151.4900, .tx_tone = no_tone(), .rx_tone = no_tone(),
       .cct = 90, .name = "SIMPLEX"},
      {.tx_mhz = 154.5700, .rx_mhz = 154.5700, .tx_tone = tone_hz(67.0), .rx_tone = tone_hz(67.0),
       .cct = 96, .name = "MURS", .rx_flags = RX_TONE_LIT},
      {.tx_mhz = 151.6250, .rx_mhz = 151.6250, .tx_tone = tone_hz(94.8), .rx_tone = tone_hz(94.8),
       .cct = 96, .name = "RED DOT"},
      {.tx_mhz = 159.46875, .rx_mhz = 159.46875, .tx_tone = digital(311), .rx_tone = digital(311),
       .cct = 100, .name = "NARROW", .slot_flags = SLOT_ST},
      {.tx_mhz = 0.0, .rx_mhz = 157.4500, .tx_tone = no_tone(), .rx_tone = tone_hz(100.0),
       .cct = 0, .name = "PAGER", .slot_flags = SLOT_TXL},
  });

  set_text(r.serial, "136GHF0051");
  r.radio_flags = RADIO_BEEP;
  r.min_volume = 5;
  r.power_up_volume = 14;
  // The first entry serves the one channel list, so this is CREW 1.
  r.home_channels[0] = 1;

  set_text(r.programmed_date, "7-30-124");
  // The leading zero counts, since the identification is handled as text and not as a number.
  set_text(r.software_revision, "07");
  set_text(r.radio_text[0], "Northfork Timber Co. - crew radio");
  return r;
}

constexpr Sample SAMPLES[] = {
    {"scan-vhf", "Scan radio, VHF 150 - 174, 2 modes, Page 47 with QX format, QX Star",
     scan_vhf},
    {"system-uhf", "System radio, UHF 450 - 470, 4 modes, home channel per mode, DTMF",
     system_uhf},
    {"system-800", "System radio, 800, 3 modes, one home channel, scan across modes",
     system_800},
    {"standard-vhf", "Standard radio, VHF 136 - 160, 9 channels", standard_vhf},
};

}  // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const Sample> samples() { return SAMPLES; }

// The whole name must match, including case. The result points into the constant table and is not
// to be freed; an unknown name gives a null pointer, which the caller has to test.
const Sample* find_sample(std::string_view name) {
  for (const Sample& s : SAMPLES) {
    if (s.name == name) return &s;
  }
  return nullptr;
}
