/*
 * Turns the raw bytes of a radio image into a DecodedImage. decode_image settles the layout first,
 * since the place of nearly everything depends on it, then decodes the header, whose band and
 * counts steer the walk over the channel blocks, and last the remaining regions and the tracking
 * block. Doubtful content does not stop the decoding: it becomes a line in the report's notes, and
 * counts too large for the layout are cut down. The channel decoder also works on two flag bytes
 * of the report itself, so the report is passed along while it is still being filled.
 */
#include "image/decoded_image.h"

#include <algorithm>

#include "common/text.h"
#include "image/header.h"
#include "image/tables.h"
#include "image/tracking_block.h"

namespace {

int value(const MapField& f, const RadioImage& image) { return static_cast<int>(f.get(image.bytes)); }

// The fields of a region's entry that the report shows, in the map's order.
std::vector<FieldValue> reported(MapFields fields, std::span<const std::uint8_t> entry) {
  std::vector<FieldValue> values;
  // Fields without a report key are skipped, so the result is empty for an entry with nothing to
  // report; decode_image relies on that to pass over whole regions.
  for (const MapField& f : fields)
    if (!f.report.empty()) values.push_back({f.report, f.get(entry), f.bits == 1});
  return values;
}

// Only the counts of the given layout are filled in; those of the other keep their zero defaults.
// The type code is the raw header byte, while the type is worked out from the image and the layout
// together.
HeaderInfo decode_header(const RadioImage& image, Layout layout) {
  HeaderInfo h;
  h.mark_ok = image_mark_ok(image);
  h.band_letter = static_cast<char>(value(hdr::band_letter, image));
  h.band = band_for_letter(h.band_letter);
  h.type_code = value(hdr::radio_type, image);
  h.type = memory_kind(image, layout);
  const ProgrammingDate date = programming_date(image);
  // A blank date leaves both strings empty. Bytes that are set but form no date go out in
  // hexadecimal, and a non-empty date_bytes is what later makes decode_image add its note.
  if (!date.blank()) {
    if (const auto iso = date.iso())
      h.programmed_date = *iso;
    else
      h.date_bytes = text_printf("%02X %02X %02X", unsigned{date.month}, unsigned{date.day},
                                 unsigned{date.year});
  }
  if (layout == Layout::standard) {
    h.power_up_channel = value(std_hdr::power_up_channel, image);
    h.channel_count = value(std_hdr::channel_count, image);
    h.power_up_volume = value(std_hdr::power_up_volume, image);
    h.minimum_volume = value(std_hdr::minimum_volume, image);
    h.power_up_programmed = std_hdr::programmed_power_up.on(image.bytes);
    // Set in this branch alone: the optional stays empty for Scan/System, so no checksum note can
    // arise there.
    h.checksum_ok = block_checksum_ok(image.block(image_map::HEADER_BLOCK));
  } else {
    h.power_up_channel = value(ss_hdr::power_up_channel, image);
    h.power_up_mode = value(ss_hdr::power_up_mode, image);
    h.channels_per_mode = value(ss_hdr::channels_per_mode, image);
    h.mode_count = value(ss_hdr::mode_count, image);
    h.power_up_volume = value(ss_hdr::power_up_volume, image);
    h.minimum_volume = value(ss_hdr::minimum_volume, image);
    h.power_up_programmed = ss_hdr::programmed_power_up.on(image.bytes);
  }
  h.fields = reported(header_fields(layout), image.bytes);
  return h;
}

// Needs a NUL-terminated name. Leading and inner blanks stay, and a name of blanks alone becomes
// empty.
std::string trimmed_name(const char* name) {
  std::string text(name);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The report is not const because its star and radio flags are handed to the slot decoder, which
// gathers them over all blocks. Blocks must therefore be decoded in ascending order for the last
// one to decide the radio flags.
ChannelInfo decode_channel(const RadioImage& image, DecodedImage& report, int band, int mode,
                           int channel, int block) {
  const Layout layout = report.layout;
  ChannelInfo c;
  c.mode = mode;
  c.channel = channel;
  c.block = block;
  const ConstBlock b = image.block(static_cast<std::size_t>(block));
  c.checksum_ok = block_checksum_ok(b);
  const BandInfo* info = band_info(band);
  // An unknown band has no BandInfo and gets a base of 0.0. The slot has to be filled before the
  // steps below, which read its receive code, flags and tone data.
  decode_channel_slot(b, layout, band, info ? info->base_mhz : 0.0, c.slot, report.star_flags,
                      report.radio_flags);
  c.in_use = c.slot.rx_code != 0;
  decode_channel_name(b, c.slot.name);
  c.name = trimmed_name(c.slot.name);
  c.levels = decode_levels(b, layout, c.slot);
  c.fields = reported(channel_fields(layout), b);
  // The marks lie outside the channel block, one bit for each block number in two separate
  // bitmaps, so the field map of the block cannot supply them and they are appended by hand.
  if (keeps_level_marks(image, layout)) {
    const auto k = static_cast<std::size_t>(block);
    const std::uint8_t bit = marks::bit_of(k);
    c.fields.push_back({SQUELCH_MARK_KEY, (image[marks::byte_of(marks::squelch, k)] & bit) != 0u, true});
    c.fields.push_back({LOW_POWER_MARK_KEY, (image[marks::byte_of(marks::low_power, k)] & bit) != 0u, true});
  }
  if (info != nullptr) {
    c.tx_mhz = frequency_mhz(c.slot.tx_code, band, (c.slot.slot_flags & SLOT_TX_6K25) != 0);
    c.rx_mhz = frequency_mhz(c.slot.rx_code, band, (c.slot.slot_flags & SLOT_RX_6K25) != 0);
  }
  return c;
}

void decode_channels(const RadioImage& image, DecodedImage& report) {
  const HeaderInfo& h = report.header;
  // A band the header does not name still decodes tones and flags; frequencies stay 0.
  const int band = h.band.value_or(BAND_COUNT);
  // Standard channels have no modes: mode is 0 and the channel number is also the block number. A
  // count of 0 gives an empty list.
  if (report.layout == Layout::standard) {
    int count = h.channel_count;
    if (count > static_cast<int>(MAX_STANDARD_BLOCKS)) {
      report.notes.push_back(text_printf("header counts %d channels; the layout holds %zu",
                                         count, MAX_STANDARD_BLOCKS));
      // Without this limit the loop would read blocks beyond the channel area as channels.
      count = static_cast<int>(MAX_STANDARD_BLOCKS);
    }
    for (int i = 1; i <= count; ++i)
      report.channels.push_back(decode_channel(image, report, band, 0, i, i));
    return;
  }
  const int modes = h.mode_count;
  const int per_mode = h.channels_per_mode;
  // Both notes can appear for one header, as the product and the mode count are tested separately.
  if (modes * per_mode > static_cast<int>(MAX_SCAN_SYSTEM_BLOCKS))
    report.notes.push_back(text_printf("header counts %d modes of %d channels; the layout holds %zu blocks",
                                       modes, per_mode, MAX_SCAN_SYSTEM_BLOCKS));
  if (modes > MAX_MODES)
    report.notes.push_back(text_printf("header counts %d modes; a radio has at most %d", modes, MAX_MODES));
  // Block 0 is the header. Channels follow mode by mode without gaps: with 3 channels per mode,
  // channel 3 of mode 2 is block 6.
  int block = 1;
  for (int m = 1; m <= std::min(modes, MAX_MODES); ++m) {
    for (int j = 1; j <= per_mode; ++j) {
      // Ends the whole walk, not just this mode. With 4 modes of 16 channels and 48 blocks, modes
      // 1 to 3 are complete and mode 4 gets no entry.
      if (block > static_cast<int>(MAX_SCAN_SYSTEM_BLOCKS)) return;
      report.channels.push_back(decode_channel(image, report, band, m, j, block));
      ++block;
    }
  }
}

TrackingInfo decode_tracking(const RadioImage& image) {
  TrackingInfo t;
  const std::size_t base = image_map::tracking.offset;
  for (std::size_t q = 0; q < TRACKING_QUANTITIES.size(); ++q) {
    for (std::size_t p = 0; p < 3; ++p) {
      // The points are offsets within the tracking block, hence the added base.
      t.points[q][p] = image[base + TRACKING_QUANTITIES[q].points[p]];
    }
  }
  const TrackingPresence presence = tracking_presence(image.block(image_map::TRACKING_BLOCK));
  t.present = presence.present;
  t.complete = presence.complete;
  t.checksum_ok = block_checksum_ok(image.block(image_map::TRACKING_BLOCK));
  return t;
}

}  // namespace


bool keeps_level_marks(const RadioImage& image, Layout layout) {
  // Standard channel i occupies block i, so a count equal to the marks' block number already
  // overwrites them; the comparison must stay strict.
  return layout == Layout::scan_system ||
         std_hdr::channel_count.get(image.bytes) < marks::STANDARD_BLOCK;
}

// Tests run from the strongest evidence to the weakest, and the first that holds decides. The
// fixed bytes of either layout outrank the checksum.
LayoutGuess detect_layout(const RadioImage& image) {
  if (layout_mark_ok(image, Layout::standard))
    return {Layout::standard, "fixed header bytes"};
  if (layout_mark_ok(image, Layout::scan_system))
    return {Layout::scan_system, "fixed header bytes"};
  // Any byte after the image mark and before the checksum.
  const auto after_mark = image.bytes.begin() + static_cast<std::ptrdiff_t>(hdr::image_mark.size());
  const bool header_used = std::any_of(after_mark, image.bytes.begin() + CHECKSUM_BYTE,
                                       [](std::uint8_t b) { return b != 0; });
  // A header of zeros must not pass as Standard on its checksum alone, so some byte has to be set
  // as well.
  if (header_used && block_checksum_ok(image.block(image_map::HEADER_BLOCK)))
    return {Layout::standard, "header checksum"};
  return {Layout::scan_system, "absence of a Standard header"};
}

DecodedImage decode_image(const RadioImage& image, std::optional<Layout> layout) {
  DecodedImage report;
  if (layout) {
    report.layout = *layout;
    report.layout_reason = "given";
  } else {
    const LayoutGuess guess = detect_layout(image);
    report.layout = guess.layout;
    report.layout_reason = guess.reason;
  }
  report.header = decode_header(image, report.layout);
  // A reference into the report, so it sees the header just stored. The notes come out in the
  // order of the checks below.
  const HeaderInfo& h = report.header;
  if (!h.mark_ok) report.notes.push_back("bytes 0-2 are not the image mark 47h 32h 20h");
  if (!h.band) report.notes.push_back(text_printf("header byte 3 (%02Xh) is not a band letter",
                                                  static_cast<unsigned>(hdr::band_letter.get(image.bytes))));
  if (h.checksum_ok && !*h.checksum_ok) report.notes.push_back("header checksum is wrong");
  if (!h.date_bytes.empty())
    report.notes.push_back("header bytes 8-10 (" + h.date_bytes + ") are not a date of programming");
  decode_channels(image, report);
  for (const ChannelInfo& c : report.channels)
    if (!c.checksum_ok)
      report.notes.push_back(text_printf("block %d (channel %d%s%s) has a wrong checksum", c.block,
                                         c.channel, c.mode ? " of mode " : "",
                                         c.mode ? std::to_string(c.mode).c_str() : ""));
  for (const MapEntry& e : memory_map(report.layout)) {
    // The fields of these two kinds are already held by HeaderInfo and by each ChannelInfo.
    if (e.kind == RegionKind::header || e.kind == RegionKind::channels) continue;
    DecodedImage::RegionValues region{e.report, {}};
    for (std::size_t at = e.region.offset; at < e.region.end(); at += e.entry_size) {
      std::vector<FieldValue> entry =
          reported(e.fields, std::span<const std::uint8_t>(image.bytes).subspan(at, e.entry_size));
      // Every entry of a region shares one field list, so an empty first entry means that the
      // others would be empty too.
      if (entry.empty()) break;
      region.entries.push_back(std::move(entry));
    }
    if (!region.entries.empty()) report.regions.push_back(std::move(region));
  }
  report.tracking = decode_tracking(image);
  if (!report.tracking.checksum_ok) report.notes.push_back("tracking block checksum is wrong");
  if (!report.tracking.present) report.notes.push_back("no tracking data");
  else if (!report.tracking.complete) report.notes.push_back("tracking data incomplete");
  return report;
}

const char* tone_type_name(ToneType type) {
  switch (type) {
    case ToneType::none: return "none";
    case ToneType::digital: return "digital";
    case ToneType::frequency: return "frequency";
    case ToneType::inverted: return "inverted";
  }
  return "none";
}

// Frequencies are in tenths of a hertz: 670 gives "67.0 Hz". Codes are padded to three digits, so
// 23 gives "023", or "023I" when inverted.
std::string tone_text(ToneType type, int value) {
  switch (type) {
    case ToneType::none: return "-";
    case ToneType::digital: return text_printf("%03d", value);
    case ToneType::inverted: return text_printf("%03dI", value);
    case ToneType::frequency: return text_printf("%d.%d Hz", value / 10, value % 10);
  }
  return "-";
}
