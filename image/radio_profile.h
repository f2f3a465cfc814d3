// What the programs decide from the radio they talk to. The radio names itself by the
// identification text it answers to "G2" (at most two characters); its `radio_code` is the
// decimal value of the text's leading digits ("05" and "5" are code 5, "41" is 41, a text
// that does not begin with a digit is 0). One row of the table in radio_profile.cpp holds
// everything the image builder, the check, the programming run and the readout take from
// that code, so a new radio is one row there and nowhere else.
#pragma once

#include <string_view>

#include "common/personality.h"
#include "image/layout.h"

struct RadioProfile {
  int first_code = 0;  // the row covers radio codes first_code to last_code
  int last_code = 0;
  // Layout a Standard personality is programmed in; Scan and System personalities always
  // take the Scan/System layout.
  Layout standard_layout = Layout::standard;
  // Layout the radio keeps its memory in, as a readout of the whole memory takes it. A
  // radio whose memory is in the Standard layout is a Standard radio (radio_kind below).
  Layout readout_layout = Layout::standard;
  // Standard layout below the 800 MHz band: every transmit word carries the talkaround
  // flag, and the transmitter takes the talkaround tracking points.
  bool standard_talkaround = false;
  // Scan with ST and P1 Selected is not supported for group 1: header byte 25 bits 3 and 6
  // stay clear whatever the personality asks, and the builder says so.
  bool group1_scan_restricted = false;
  // The "Scn" transmit flag (channel block byte 27 bit 2) is set on every channel.
  bool scan_flag_always = false;
  // The radio carries the personality's type in header byte 4 of the Scan/System layout:
  // it takes a Standard personality (adapted to the Scan/System layout) as well as Scan and
  // System ones, and its home key can be disabled (home channel 0).
  bool carries_radio_type = false;
  // A Standard radio that is known to take a Standard personality as it is. Other codes
  // whose memory is in the Standard layout (6, 8, 11 and up) are Standard radios too, but
  // nothing is known of them beyond their layout, so any personality gets the question.
  bool takes_standard = false;
};

// The row of a radio code; every int has one.
const RadioProfile& radio_profile(int radio_code);
// The row of an identification text.
const RadioProfile& radio_profile(std::string_view identification);

// What kind of radio a memory in this layout belongs to: Standard for the Standard layout
// or a header byte 4 of 3; otherwise Scan or System by bit 0 of the mode-1 flags. Only the
// bytes a programming session prepares are looked at (header bytes 0 to 9, the mode-1
// flags byte), so the image may be a prepared one.
RadioKind memory_kind(const RadioImage& image, Layout layout);
// The kind of the radio in a session: its identification gives the layout its memory is
// in, the prepared bytes the rest. Every program asks this one function.
RadioKind radio_kind(int radio_code, const RadioImage& prepared);

// Whether a Standard personality may be written to the radio without the "Radio types"
// question: a Standard radio known to take one, or one that carries the personality's type.
bool takes_standard_personality(int radio_code);
