// The editing model of the maintenance program: the radio's memory as read, the personality
// decoded from it, and the levels of every channel as read and as edited. One instance lives
// for the whole run and every readout replaces it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "common/personality.h"
#include "image/layout.h"
#include "image/channel_decoder.h"
#include "link/link_error.h"

// The radio's band split as the maintenance screens number it; 20 is an 800 MHz radio.
inline constexpr std::uint8_t SPLIT_800 = 20;

// Split number of a band code (0 to 10); 0 for a code outside the table.
std::uint8_t split_for_band(int band);

struct EditModel {
  RadioImage image;
  PersonalityRecord record{};  // only the fields the decoder fills; every other byte 0
  // Entry (m - 1) x 48 + (j - 1) belongs to mode m, channel j; a Standard radio's channel
  // j is entry j - 1.
  std::array<LevelSet, SLOT_COUNT> working_levels{};
  std::array<LevelSet, SLOT_COUNT> levels_as_read{};
  // Per mode: the last channel whose receive code is positive, 0 when none is.
  std::array<std::uint16_t, MAX_MODES> last_used_channel{};
  bool standard_layout = false;
  int radio_code = 0;
  double band_origin = 0.0;  // MHz of frequency code 1
  bool calibration_mode = false;
  char identification[3] = {};  // as the radio answered "G2"
  // The radio's memory as maint last saw it: as read, then what each write found before it
  // and read back after it. A write goes ahead only while the bytes it replaces still hold
  // this (write_back.h), which tells the radio read from a twin of the same identity.
  RadioImage on_radio;
};

inline constexpr int level_index(int mode, int channel) {
  return (mode - 1) * MAX_CHANNELS_PER_MODE + (channel - 1);
}

inline Layout layout_of(const EditModel& model) {
  return model.standard_layout ? Layout::standard : Layout::scan_system;
}

// Number of the channel block (1 to 62) that holds mode `mode`, channel `channel`.
int channel_block_number(const EditModel& model, int mode, int channel);

// What a readout came to, with the link's cause where the link ended it.
struct Readout {
  enum class Kind : std::uint8_t {
    ok,
    failed,         // the port did not open, the radio did not answer or a read failed
                    // (already shown)
    cancelled,      // stopped on request (Ctrl+C, a signal)
    unknown_band,   // band letter outside the table: the program must end (status 252)
    beyond_limits,  // the image counts more modes or channels than the model holds
  };
  using enum Kind;
  Readout(Kind k = ok, LinkFailure why = {}) : kind(k), cause(std::move(why)) {}
  Kind kind;
  LinkFailure cause;  // failed: what failed on the link, the system's error, the device

  friend bool operator==(const Readout& readout, Kind kind) { return readout.kind == kind; }
};

// Why an image cannot be decoded, or empty when it can: counts beyond the data model
// (8 modes, 48 channels per mode and 48 blocks in all for Scan/System, 62 channels for
// Standard) or no channel at all.
std::string readout_limits_problem(const RadioImage& image, Layout layout);

// Fills the model from an image already read (the identification in `model`), through the
// image's decoder (image/decoded_image.h): band and split, layout, counts, names, slots,
// levels, last channels in use, the tracking levels in calibration mode, and the copy of
// the levels as read. Shows nothing.
Readout load_model(EditModel& model, std::uint8_t& split_code);

// With calibration mode set: the tracking block's levels into channels 1 to 3 of mode 1
// (and the talkaround levels into channels 4 to 6 on an 800 MHz radio). A block whose
// checksum does not match is cleared to zeros first (its checksum byte is kept).
void load_tracking_levels(EditModel& model, std::uint8_t split_code);

struct MaintContext;
class RadioSession;
struct RadioIdentity;

// Shown when a stop request comes while the radio sends its whole memory ("G3"): the
// answer runs to its end, so the radio is never left in the middle of it.
inline constexpr const char* STOPPING_READ_TEXT = "Stopping: the radio finishes sending its memory.";

// Reads the whole radio in the session and decodes it; shows the link's messages and the
// refusals of its own (after ending the session, since they wait for a key).
Readout read_and_decode(MaintContext& context, RadioSession& radio);

// Opens a session, reads and decodes; the session ends (0.30 s, "G9", the port closed).
Readout read_radio_session(MaintContext& context);

// What identifies the radio the model holds: the radio maint last read or wrote into, as
// last seen on it (a write the radio did not store leaves the bytes it kept).
RadioIdentity identity_of(const EditModel& model);
