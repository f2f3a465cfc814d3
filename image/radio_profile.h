// What the programs decide from the radio they talk to. The radio names itself by the
// identification text it answers to "G2" (at most two characters); its `radio_code` is the
// decimal value of the text's leading digits ("05" and "5" are code 5, "41" is 41, a text
// that does not begin with a digit is 0). One row of the table below holds everything the
// image builder, the check, the programming run and the readout take from that code, so a
// new radio is one row here and nowhere else.
#pragma once

#include <string_view>

#include "image/layout.h"

struct RadioProfile {
  int first_code;  // the row covers radio codes first_code to last_code
  int last_code;
  // Layout a Standard personality is programmed in; Scan and System personalities always
  // take the Scan/System layout.
  Layout standard_layout;
  // Layout a readout of the whole memory assumes.
  Layout readout_layout;
  // Standard layout below the 800 MHz band: every transmit word carries the talkaround
  // flag, and the transmitter takes the talkaround tracking points.
  bool standard_talkaround;
  // Scan with ST and P1 Selected is not supported for group 1: header byte 25 bits 3 and 6
  // stay clear whatever the personality asks, and the builder says so.
  bool group1_scan_restricted;
  // The "Scn" transmit flag (channel block byte 27 bit 2) is set on every channel.
  bool scan_flag_always;
  // The Scan/System layout carries the personality's type in header byte 4, the home key
  // can be disabled (home channel 0), and a Standard personality is adapted to the
  // Scan/System layout.
  bool carries_radio_type;
  // A Standard personality goes on to the band check without the "Radio types" question.
  bool takes_standard;
  // A Standard radio: a Scan or System personality gets the "Radio types" question.
  bool refuses_scan_system;
};

// The row of a radio code; every int has one.
const RadioProfile& radio_profile(int radio_code);
// The row of an identification text.
const RadioProfile& radio_profile(std::string_view identification);
