/*
 * Reads a radio's memory over the link and turns it into the editing model: the channel record,
 * the working levels and the last used channel of each mode. read_radio_session() opens a session
 * and hands it to read_and_decode(), which fills the identification and the image and then calls
 * load_model(). That order matters, because load_model() takes the band from the image and the
 * layout from the identification. Counts are checked against the limits before anything is decoded
 * into the record. In calibration mode the tracking points then replace the first levels of mode
 * 1.
 */
#include "maint/model.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "image/decoded_image.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "image/tracking_block.h"
#include "link/link_events.h"
#include "link/radio_session.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "maint/context.h"
#include "screen/keyboard.h"

namespace {

// Indexed by band number from 0: band 0 gives 21 and band 10 gives 20.
constexpr std::array<std::uint8_t, 11> SPLIT_OF_BAND = {21, 7, 9, 11, 12, 13, 14, 15, 18, 19, 20};

constexpr int MAX_SCAN_SYSTEM_CHANNELS = static_cast<int>(MAX_SCAN_SYSTEM_BLOCKS);
constexpr int MAX_STANDARD_CHANNELS = static_cast<int>(MAX_STANDARD_BLOCKS);

}  // namespace

// Gives 0 for a band outside the table; no entry of the table is 0, so the two cannot be confused.
std::uint8_t split_for_band(int band) {
  if (band < 0 || band >= static_cast<int>(SPLIT_OF_BAND.size())) return 0;
  return SPLIT_OF_BAND[static_cast<std::size_t>(band)];
}

// Blocks count from 1, mode after mode. With 16 channels per mode, mode 2 channel 3 is 1 + 16 * 1
// + 2 = 19. In the standard layout the mode is ignored. The record's channels_per_mode must
// already be loaded.
int channel_block_number(const EditModel& model, int mode, int channel) {
  if (model.standard_layout) return channel;
  return 1 + model.record.channels_per_mode * (mode - 1) + (channel - 1);
}

// Returns an empty text when the radio can be edited, else the reason to show. It reads the counts
// straight from the image, so it works before decoding and again afterwards for the message.
std::string readout_limits_problem(const RadioImage& image, Layout layout) {
  const int per_mode = static_cast<int>(block_count_field(layout).get(image.bytes));
  if (layout == Layout::standard) {
    if (per_mode > MAX_STANDARD_CHANNELS)
      return text_printf("%d channels; maint edits at most %d.", per_mode, MAX_STANDARD_CHANNELS);
    if (per_mode == 0) return "The radio holds no channels.";
    return {};
  }
  const int modes = static_cast<int>(ss_hdr::mode_count.get(image.bytes));
  if (modes > MAX_MODES) return text_printf("%d modes; maint edits at most %d.", modes, MAX_MODES);
  if (per_mode > MAX_CHANNELS_PER_MODE)
    return text_printf("%d channels per mode; maint edits at most %d.", per_mode,
                       MAX_CHANNELS_PER_MODE);
  // The product is the highest block number in use: the last channel of the last mode is block
  // modes * per_mode.
  if (modes * per_mode > MAX_SCAN_SYSTEM_CHANNELS)
    return text_printf("%d x %d channels; maint edits at most %d.", modes, per_mode,
                       MAX_SCAN_SYSTEM_CHANNELS);
  if (modes == 0 || per_mode == 0) return "The radio holds no channels.";
  return {};
}

// Expects image, identification and calibration_mode to be set. An early return leaves the
// channels and levels cleared; split_code changes only when the band is known.
Readout load_model(EditModel& model, std::uint8_t& split_code) {
  std::memset(&model.record, 0, sizeof model.record);
  model.working_levels = {};
  model.levels_as_read = {};
  model.last_used_channel = {};
  model.standard_layout = false;

  const auto band = band_for_letter(static_cast<char>(model.image[hdr::band_letter.offset]));
  if (!band) return Readout::unknown_band;
  model.record.band = static_cast<std::uint8_t>(*band);
  model.band_origin = band_info(*band)->base_mhz;
  split_code = split_for_band(*band);

  model.radio_code = radio_code(model.identification);
  const Layout layout = radio_profile(model.radio_code).readout_layout;
  model.standard_layout = layout == Layout::standard;
  // Must come before the decoding loop, whose mode and channel numbers index the fixed-size tables
  // of the model.
  if (!readout_limits_problem(model.image, layout).empty()) return Readout::beyond_limits;

  // Within the limits every channel block of the counts is decoded, in the record's order.
  const DecodedImage decoded = decode_image(model.image, layout);
  // The standard layout has no modes, so its channels are all kept as those of a single mode 1.
  model.record.channels_per_mode = static_cast<std::uint8_t>(
      model.standard_layout ? decoded.header.channel_count : decoded.header.channels_per_mode);
  model.record.mode_count =
      model.standard_layout ? 1 : static_cast<std::uint8_t>(decoded.header.mode_count);
  for (const ChannelInfo& c : decoded.channels) {
    const int mode = model.standard_layout ? 1 : c.mode;
    mode_slot(model.record, mode, c.channel) = c.slot;
    model.working_levels[static_cast<std::size_t>(level_index(mode, c.channel))] = c.levels;
  }
  model.record.star_flags = decoded.star_flags;
  model.record.radio_flags = decoded.radio_flags;
  // Searches each mode from the top down, so gaps below the last used channel do not matter:
  // receive codes 100, 0, 200, 0xFFFF give 3. A mode without a used channel gets 0.
  for (int m = 1; m <= model.record.mode_count; ++m) {
    std::uint16_t last = 0;
    for (int j = model.record.channels_per_mode; j >= 1; --j) {
      // Taken as signed, a code of 0x8000 or above is negative and counts as unused, as 0 does.
      if (static_cast<std::int16_t>(mode_slot(model.record, m, j).rx_code) > 0) {
        last = static_cast<std::uint16_t>(j);
        break;
      }
    }
    model.last_used_channel[static_cast<std::size_t>(m - 1)] = last;
  }
  if (model.calibration_mode) load_tracking_levels(model, split_code);
  // Copied after the tracking points are in, so that in calibration mode too the working levels
  // start out equal to those as read.
  model.levels_as_read = model.working_levels;
  return Readout::ok;
}

void load_tracking_levels(EditModel& model, std::uint8_t split_code) {
  const Block t = model.image.block(image_map::TRACKING_BLOCK);
  // With a bad checksum the bytes before the checksum are zeroed, and the points below are read
  // from zeros.
  if (!block_checksum_ok(t)) std::fill(t.begin(), t.begin() + CHECKSUM_BYTE, std::uint8_t{0});
  // Channels 1 to 3 of mode 1 are the low, medium and high tracking points, and on an
  // 800 MHz radio channels 4 to 6 the talkaround ones.
  const bool talkaround = split_code == SPLIT_800;
  // i runs through the points in channel order: i = 4 is channel 5, with point 4 % 3 = 1 (medium)
  // and talkaround true.
  for (std::size_t i = 0; i < (talkaround ? 6u : 3u); ++i) {
    LevelSet& l = model.working_levels[static_cast<std::size_t>(level_index(1, static_cast<int>(i) + 1))];
    read_tracking_point(t, i % 3, i >= 3, l);
  }
}

// Needs an open session, which stays the caller's. Cancelled and failed are kept apart: a failure
// carries the link's reason.
Readout read_and_decode(MaintContext& context, RadioSession& radio) {
  // What was typed while the radio was read answers nothing: not the messages the session
  // holds until it ends, nor the screen that follows.
  struct DiscardTypeahead {
    // As a destructor this runs on each return, the early ones included.
    ~DiscardTypeahead() { key_discard_typeahead(); }
  } discard;
  EditModel& model = context.model;
  // Cleared before the radio is woken, so a failed handshake does not leave the previous radio's
  // image, record or identification in place.
  model.standard_layout = false;
  model.image.bytes.fill(0);
  std::memset(&model.record, 0, sizeof model.record);
  std::memset(model.identification, 0, sizeof model.identification);

  // The read procedure of the link, keeping the identification the radio answers.
  const LinkFailure woke = radio.handshake();
  if (woke == LinkError::cancelled) return Readout::cancelled;
  if (woke != LinkError::none) return {Readout::failed, woke};
  std::memcpy(model.identification, radio.identification(), sizeof model.identification);
  if (context.stop_requested()) return Readout::cancelled;
  link_message(radio.events(), "Reading radio personality.", LINK_STANDBY);
  // The memory comes as the answer to one command: a stop request waits for its end, so
  // the radio is never left in the middle of an answer when the session ends. The user
  // sees at once that the stop was taken.
  TransferControl control;
  // The progress callback can run many times during the read; this flag lets the message appear
  // once.
  bool stop_shown = false;
  control.progress = [&](int, int) {
    if (stop_shown || !context.stop_requested()) return;
    stop_shown = true;
    link_message(radio.events(), STOPPING_READ_TEXT, LINK_STANDBY);
  };
  const LinkFailure read = radio_read_memory(radio.port(), model.image.bytes.data(),
                                             static_cast<int>(IMAGE_SIZE), RADIO_CHAR_TIMEOUT,
                                             &control);
  if (read != LinkError::none) return {Readout::failed, read};
  // Keeps the bytes as the radio sent them, before load_model() works on the image.
  model.on_radio = model.image;
  // The read is complete here but not yet decoded, so a cancelled run leaves the record empty.
  if (context.stop_requested()) return Readout::cancelled;

  const Readout decoded = load_model(model, context.split_code);
  if (decoded == Readout::unknown_band || decoded == Readout::beyond_limits) {
    // The radio leaves programming mode before a box waits for a key.
    radio.end();
  }
  if (decoded == Readout::unknown_band) {
    link_message(radio.events(), "Split not programmed.  Refer to documentation.", LINK_WAIT_KEY);
  } else if (decoded == Readout::beyond_limits) {
    // load_model() returns only the outcome, so the reason is worked out again from the same
    // image.
    const std::string why = readout_limits_problem(model.image, layout_of(model));
    link_message(radio.events(), "Radio memory cannot be edited: nothing was changed.", LINK_WAIT_KEY, why.c_str());
  }
  return decoded;
}

// The session lasts for this one read and ends on return. If the port cannot be opened, the model
// is left untouched.
Readout read_radio_session(MaintContext& context) {
  RadioSession radio(context.session());
  if (!radio.is_open()) return {Readout::failed, radio.open_failure()};
  return read_and_decode(context, radio);
}

// Takes the memory from on_radio, the copy made at the read, and not from image.
RadioIdentity identity_of(const EditModel& model) {
  return radio_identity_of(model.identification, model.on_radio.bytes);
}
