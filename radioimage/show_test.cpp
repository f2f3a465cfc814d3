// show --json on the samples' built images, field by field against the channel decoder
// and against the personalities they were built from; diff by region and by channel.
#include "radioimage/show.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "common/personality.h"
#include "image/channel_decoder.h"
#include "radioimage/commands.h"
#include "radioimage/image_file.h"
#include "tests/support/stream_file.h"
#include "exchange/json.h"
#include "tests/support/temp_dir.h"

namespace {

// `type` is the radio type expected in the header and is kept apart from `layout`, since a
// Standard radio type can be stored in the Scan/System layout.
struct Sample {
  const char* image;        // in image/testdata
  const char* personality;  // in examples/
  Layout layout;
  const char* type;
};

// The last two rows share one personality and differ in layout, which checks that the layout is
// not derived from the radio type.
constexpr Sample SAMPLES[] = {
    {"scan-vhf.img", "scan-vhf.per", Layout::scan_system, "scan"},
    {"system-uhf.img", "system-uhf.per", Layout::scan_system, "system"},
    {"system-800.img", "system-800.per", Layout::scan_system, "system"},
    {"standard-vhf.img", "standard-vhf.per", Layout::standard, "standard"},
    {"standard-vhf-code5.img", "standard-vhf.per", Layout::scan_system, "standard"},
};

// EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After a
// failed load the test goes on with whatever the image holds and fails by name.
RadioImage golden(const char* name) {
  RadioImage image;
  const ImageFileResult r = load_image_file(std::string(RVX_GOLDEN_DIR) + "/" + name, image);
  EXPECT_TRUE(r.ok) << name << ": " << r.error;
  return image;
}

// show --json FILE through the command, parsed back.
JsonValue show_json(const std::string& path) {
  // Going through run_command covers the option handling and the output stream as well as the
  // report. Output that does not parse gives an empty object, so the caller's lookups then fail
  // with "no member" messages.
  CommandOptions o;
  o.command = "show";
  o.args = {path};
  o.json = true;
  const StreamFile out;
  CommandIo io{out.file(), stderr, nullptr, false};
  EXPECT_EQ(run_command(o, io), EXIT_OK);
  const std::string text = out.text();
  JsonParse parsed = parse_json(text);
  EXPECT_TRUE(parsed.ok) << "not JSON (" << parsed.error << "):\n" << text.substr(0, 400);
  return parsed.ok ? std::move(parsed.value) : json_object();
}

// A number's value, as written; 0 for anything else.
std::int64_t integer_of(const JsonValue& v) {
  // The parser keeps a number as its text, so it is converted here. A null also gives 0, which is
  // why tests that expect null check the type and not the number.
  return v.type == JsonValue::Type::number ? std::stoll(v.text) : 0;
}
double number_of(const JsonValue& v) { return v.type == JsonValue::Type::number ? std::stod(v.text) : 0.0; }

// A missing member is recorded as a failure and the test carries on with an empty value. That
// value is static so that the returned reference stays valid; a found member lives as long as `j`.
const JsonValue& at(const JsonValue& j, const char* key) {
  static const JsonValue missing;
  const JsonValue* v = j.find(key);
  EXPECT_NE(v, nullptr) << "no member " << key;
  return v ? *v : missing;
}
std::int64_t num(const JsonValue& j, const char* key) { return integer_of(at(j, key)); }
bool flag(const JsonValue& j, const char* key) { return at(j, key).boolean; }

// Indexed by the enum's number, so the order must follow ToneType. The names are written out again
// here so that a renamed type in the report makes the test fail.
const char* type_name(ToneType t) {
  static const char* names[] = {"none", "digital", "frequency", "inverted"};
  return names[static_cast<int>(t)];
}

// Decodes the image's blocks a second time with the channel decoder and compares member by member
// with the JSON that the command printed.
TEST(ShowJson, EveryChannelOfEverySampleIsWhatTheDecoderSays) {
  for (const Sample& s : SAMPLES) {
    SCOPED_TRACE(s.image);
    const RadioImage image = golden(s.image);
    const JsonValue j = show_json(std::string(RVX_GOLDEN_DIR) + "/" + s.image);
    EXPECT_EQ(at(j, "layout").text, s.layout == Layout::standard ? "standard" : "scan_system");
    const JsonValue& h = at(j, "header");
    EXPECT_EQ(at(h, "radio_type").text, s.type);
    EXPECT_EQ(at(h, "band_letter").text, std::string(1, static_cast<char>(image[3])));
    EXPECT_TRUE(flag(h, "image_mark_ok"));
    EXPECT_EQ(at(h, "serial").type, JsonValue::Type::null);
    const int band = static_cast<int>(num(h, "band"));
    // The band's base frequency, which decode_channel_slot takes beside the band number.
    const double origin = band_info(band)->base_mhz;

    const JsonValue& channels = at(j, "channels");
    // Standard keeps a plain channel count. Scan/System multiplies the low four bits of the mode
    // byte by the channels per mode, so 13h with 8 channels gives 3 x 8 = 24.
    const std::size_t expected_count =
        s.layout == Layout::standard
            ? image[std_hdr::channel_count.offset]
            : static_cast<std::size_t>(image[ss_hdr::mode_count.offset] & 0x0F) * image[ss_hdr::channels_per_mode.offset];
    // These two stop the test: with a wrong count the loop would compare the wrong channels, and
    // with none it would pass without checking anything.
    ASSERT_EQ(channels.items.size(), expected_count);
    ASSERT_GT(expected_count, 0u);
    for (const JsonValue& c : channels.items) {
      const int block = static_cast<int>(num(c, "block"));
      SCOPED_TRACE("block " + std::to_string(block));
      const int channel = static_cast<int>(num(c, "channel"));
      // A Standard channel sits in the block of its own number. In Scan/System the place follows
      // from mode, channel and channels per mode, and must equal the reported block times 32.
      if (s.layout == Layout::scan_system)
        EXPECT_EQ(channel_block_offset(s.layout, static_cast<int>(num(c, "mode")), channel,
                                       image[ss_hdr::channels_per_mode.offset]),
                  static_cast<std::size_t>(block) * BLOCK_SIZE);
      else
        EXPECT_EQ(block, channel);
      const ConstBlock b = image.block(static_cast<std::size_t>(block));
      // The slot starts zeroed. `star` and `radio` are there because the decoder needs somewhere
      // to write them; they are not checked.
      ChannelSlot slot{};
      std::uint8_t star = 0, radio = 0;
      decode_channel_slot(b, s.layout, band, origin, slot, star, radio);
      const LevelSet levels = decode_levels(b, s.layout, slot);
      // The buffer is zero-filled, so the name is terminated when it is read as a string. Trailing
      // blanks are then stripped, as the report shows names without them.
      char name[10] = {};
      decode_channel_name(b, name);
      std::string trimmed = name;
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();

      EXPECT_EQ(at(c, "name").text, trimmed);
      // A channel counts as in use by its receive code; the transmit code may be 0, and then it
      // has no power setting.
      EXPECT_EQ(flag(c, "in_use"), slot.rx_code != 0);
      EXPECT_EQ(num(c, "tx_code"), slot.tx_code);
      EXPECT_EQ(num(c, "rx_code"), slot.rx_code);
      EXPECT_EQ(flag(c, "tx_step_6k25"), (slot.slot_flags & SLOT_TX_6K25) != 0);
      EXPECT_EQ(flag(c, "rx_step_6k25"), (slot.slot_flags & SLOT_RX_6K25) != 0);
      // The same check for both directions: code 0 must give null, another code its frequency. The
      // tolerance of 5e-6 is half of the fifth decimal, the largest rounding error of the printed
      // number.
      for (const auto& [key, code, step] :
           {std::tuple{"tx_mhz", slot.tx_code, SLOT_TX_6K25}, std::tuple{"rx_mhz", slot.rx_code, SLOT_RX_6K25}}) {
        const JsonValue& mhz = at(c, key);
        if (code == 0) {
          EXPECT_EQ(mhz.type, JsonValue::Type::null) << key;
        } else {
          EXPECT_NEAR(number_of(mhz), frequency_mhz(code, band, (slot.slot_flags & step) != 0), 5e-6) << key;
        }
      }
      EXPECT_EQ(at(at(c, "tx_tone"), "type").text, type_name(tx_tone_type(slot)));
      EXPECT_EQ(num(at(c, "tx_tone"), "value"), slot.tx_tone & TONE_VALUE_MASK);
      EXPECT_EQ(at(at(c, "rx_tone"), "type").text, type_name(rx_tone_type(slot)));
      EXPECT_EQ(num(at(c, "rx_tone"), "value"), slot.rx_tone & TONE_VALUE_MASK);
      // The masks are spelled out again rather than taken from the table in show.cpp, so a wrong
      // mask or key there is caught.
      const JsonValue& f = at(c, "flags");
      EXPECT_EQ(flag(f, "tne"), (slot.tx_tone & TX_TONE_TNE) != 0);
      EXPECT_EQ(flag(f, "hi"), (slot.tx_tone & TX_TONE_HI) != 0);
      EXPECT_EQ(flag(f, "qx_star"), (slot.tx_tone & TX_TONE_QXSTAR) != 0);
      EXPECT_EQ(flag(f, "scn"), (slot.tx_tone & TX_TONE_SCN) != 0);
      EXPECT_EQ(flag(f, "lit"), (slot.rx_tone & RX_TONE_LIT) != 0);
      EXPECT_EQ(flag(f, "os"), (slot.rx_tone & RX_TONE_OS) != 0);
      EXPECT_EQ(flag(f, "p47"), (slot.rx_tone & RX_TONE_P47) != 0);
      EXPECT_EQ(flag(f, "ste"), (slot.rx_tone & RX_TONE_STE) != 0);
      EXPECT_EQ(flag(f, "st"), (slot.slot_flags & SLOT_ST) != 0);
      EXPECT_EQ(flag(f, "txl"), (slot.slot_flags & SLOT_TXL) != 0);
      EXPECT_EQ(num(c, "cct"), slot.cct);
      const JsonValue& l = at(c, "levels");
      EXPECT_EQ(num(l, "high_power"), levels.high_power);
      EXPECT_EQ(num(l, "low_power"), levels.low_power);
      EXPECT_EQ(num(l, "modulation"), levels.modulation);
      EXPECT_EQ(num(l, "squelch"), levels.squelch);
      EXPECT_EQ(at(c, "power").type == JsonValue::Type::null, slot.tx_code == 0);
      EXPECT_TRUE(flag(c, "checksum_ok"));
    }
    // The tracking points are the block's bytes.
    const JsonValue& t = at(j, "tracking");
    EXPECT_TRUE(flag(t, "checksum_ok"));
    EXPECT_TRUE(flag(t, "complete"));
    // The first and third squelch points are at bytes 2016 and 2020, and the middle point of
    // talkaround modulation at 2016 + 28 = 2044, all within block 63.
    const JsonValue& squelch = at(t, "squelch_opening");
    ASSERT_EQ(squelch.items.size(), 3u);
    EXPECT_EQ(integer_of(squelch.items[0]), image[2016]);
    EXPECT_EQ(integer_of(squelch.items[2]), image[2020]);
    EXPECT_EQ(integer_of(at(t, "talkaround_modulation").items[1]), image[2016 + 28]);
    // The samples must decode without remarks; the notes are printed if there are some.
    EXPECT_TRUE(at(j, "notes").items.empty()) << json_text(at(j, "notes"));
  }
}

// Compares with the personality and not with the image's bytes, so a mistake that show and the
// channel decoder have in common can still be seen.
TEST(ShowJson, ChannelsAreThoseOfThePersonalityTheImageWasBuiltFrom) {
  for (const Sample& s : SAMPLES) {
    // A Standard personality carried in the Scan/System layout has its own placement.
    if (std::string(s.image) == "standard-vhf-code5.img") continue;
    SCOPED_TRACE(s.image);
    auto record = std::make_unique<PersonalityRecord>();
    ASSERT_TRUE(load_personality(std::string(RVX_EXAMPLES_DIR) + "/" + s.personality, *record,
                                 OpenFor::read_only).complete());
    const JsonValue j = show_json(std::string(RVX_GOLDEN_DIR) + "/" + s.image);
    int compared = 0;
    for (const JsonValue& c : at(j, "channels").items) {
      // Unused channels are skipped, and the count after the loop makes sure that some were
      // compared.
      if (!flag(c, "in_use")) continue;
      const int channel = static_cast<int>(num(c, "channel"));
      // Channels are numbered from 1 and the Standard array from 0, hence channel - 1. mode_slot
      // is given the mode and channel numbers as the JSON has them.
      const ChannelSlot& slot = s.layout == Layout::standard
                                    ? record->channels[channel - 1]
                                    : mode_slot(*record, static_cast<int>(num(c, "mode")), channel);
      // The image holds eight characters of a name, so a longer one in the personality is cut to
      // match.
      EXPECT_EQ(at(c, "name").text, std::string(field_text(slot.name)).substr(0, 8));
      EXPECT_EQ(num(c, "rx_code"), slot.rx_code);
      EXPECT_EQ(num(c, "tx_code"), slot.tx_code);
      ++compared;
    }
    EXPECT_GT(compared, 0);
  }
}

// show --json takes the header's fields from the memory map: every field the map reports
// stands at its key with the value the image holds, so a field added there is shown.
TEST(ShowJson, EveryReportedFieldOfTheMapStandsAtItsKey) {
  for (const Sample& s : SAMPLES) {
    SCOPED_TRACE(s.image);
    const RadioImage image = golden(s.image);
    const JsonValue j = show_json(std::string(RVX_GOLDEN_DIR) + "/" + s.image);
    int shown = 0;
    // Fields with an empty report name are not shown and are skipped.
    for (const MapField& f : header_fields(s.layout)) {
      if (f.report.empty()) continue;
      const std::string key(f.report);
      const std::size_t dot = key.find('.');
      const JsonValue& header = at(j, "header");
      // Follows the nesting of the report: "power_up.volume" is looked up as "volume" inside
      // "power_up", a key without a dot in the header itself.
      const JsonValue& v = dot == std::string::npos ? at(header, key.c_str())
                                               : at(at(header, key.substr(0, dot).c_str()),
                                                    key.substr(dot + 1).c_str());
      // One-bit fields are reported as true or false, wider ones as numbers, so the two need
      // different comparisons.
      if (f.bits == 1) EXPECT_EQ(v.boolean, f.on(image.bytes)) << key;
      else EXPECT_EQ(integer_of(v), static_cast<std::int64_t>(f.get(image.bytes))) << key;
      ++shown;
    }
    EXPECT_GT(shown, 0);
  }
}

// A region whose fields the map reports gets a member of its own, entry by entry, and
// diff names the entry and the field.
TEST(ShowJson, ARegionWithReportedFieldsIsShownEntryByEntry) {
  const RadioImage image = golden("system-uhf.img");
  DecodedImage r = decode_image(image);
  // This expectation fails as soon as the map reports a field of such a region, and the made-up
  // entries below would then stand beside real ones.
  EXPECT_TRUE(r.regions.empty());  // the map reports no such field today
  // Two entries with one numeric field each; the second must come out as item 1 of the array, with
  // the value 3.
  r.regions.push_back({"mode_table", {{{"home_channel", 1, false}}, {{"home_channel", 3, false}}}});
  const JsonValue j = report_json(r, "f");
  const JsonValue& table = at(j, "mode_table");
  ASSERT_EQ(table.items.size(), 2u);
  EXPECT_EQ(num(table.items[1], "home_channel"), 3);
}

TEST(ShowText, NamesTheHeaderEveryChannelAndTheTracking) {
  const RadioImage image = golden("system-800.img");
  const std::string text = report_text(decode_image(image), "system-800.img");
  EXPECT_NE(text.find("Layout:           Scan/System (from the fixed header bytes)"), std::string::npos) << text;
  // The band line puts the label before the range, so this reads as label 800 and range 806 - 870.
  EXPECT_NE(text.find("Band:             Z (band 10, 800 806 - 870 MHz)"), std::string::npos) << text;
  EXPECT_NE(text.find("Serial number:    not held in the radio's memory"), std::string::npos);
  EXPECT_NE(text.find("talkaround modulation"), std::string::npos);
  EXPECT_EQ(text.find("Notes:"), std::string::npos) << text;
}

// An image with no header to go by (noise, or a memory never programmed) says so plainly.
TEST(ShowText, AnImageWithoutAHeaderSaysWhyItIsReadAsScanSystem) {
  // The zero-filled image has no header to identify a layout, and the text must give the reason
  // along with the layout it settled on.
  RadioImage image{};
  const std::string text = report_text(decode_image(image), "blank.img");
  EXPECT_NE(text.find("Layout:           Scan/System (from the absence of a Standard header)"),
            std::string::npos)
      << text;
}

// The channel table fits an 80-column terminal on every sample: one line a channel, its
// flags and a wrong checksum on a second line below the name.
TEST(ShowText, ChannelLinesFitEightyColumns) {
  for (const Sample& sample : SAMPLES) {
    SCOPED_TRACE(sample.image);
    RadioImage image = golden(sample.image);
    // Byte 35 is byte 3 of block 1. Spoiling its checksum puts the extra remark on that channel's
    // second line, so the length limit is tested with it.
    image[32 + 3] ^= 0x01;  // the first channel block's checksum no longer matches
    const std::string text = report_text(decode_image(image), "x.img");
    // Skips the blank line between header and table. This depends on the report having no earlier
    // blank line.
    std::size_t start = text.find("\n\n") + 2;  // the table follows the header
    const std::size_t end = text.find("\nTracking data");
    int flag_lines = 0;
    while (start < end) {
      const std::size_t nl = text.find('\n', start);
      const std::string line = text.substr(start, nl - start);
      // A full Scan/System row is exactly 79 characters, so widening a column by one makes this
      // fail.
      EXPECT_LE(line.size(), 79u) << line;
      flag_lines += line.find("flags: ") != std::string::npos;
      start = nl + 1;
    }
    EXPECT_GT(flag_lines, 0);
    EXPECT_NE(text.find("checksum wrong"), std::string::npos);
  }
}

TEST(ShowText, AnImageThatIsNoRadioMemoryIsShownWithNotes) {
  RadioImage zeros;
  const DecodedImage r = decode_image(zeros);
  // The counts in a zeroed header are 0, so no channels are decoded, and the report has to cope
  // with an empty table.
  EXPECT_TRUE(r.channels.empty());
  const std::string text = report_text(r, "zeros.img");
  EXPECT_NE(text.find("not the image mark"), std::string::npos) << text;
  EXPECT_NE(text.find("not a band letter"), std::string::npos) << text;
  EXPECT_NE(text.find("no tracking data"), std::string::npos) << text;
  // Counts beyond the layout are cut at the layout, and said.
  RadioImage big = golden("system-uhf.img");
  // Asks for 15 modes of 255 channels, 3825 blocks in all, far more than the layout has room for.
  big[ss_hdr::mode_count.offset] = 0x0F;
  big[ss_hdr::channels_per_mode.offset] = 0xFF;
  const DecodedImage rb = decode_image(big);
  EXPECT_EQ(rb.channels.size(), MAX_SCAN_SYSTEM_BLOCKS);
  EXPECT_FALSE(rb.notes.empty());
}

// The date of programming as ISO 8601 in the text and the JSON: the radio keeps two digits
// of each number (tens in the low nibble) and the last two of the year.
TEST(ShowText, TheDateOfProgrammingIsIso8601) {
  // Worked through: month 70h has tens 0 and units 7, so July; day 52h is 25; year 98h is 89 and
  // becomes 1989, while 72h is 27 and becomes 2027. Month 31h reads as 13 and is refused.
  struct Case {
    std::uint8_t month, day, year;
    const char* text;   // on the "Programmed:" line
    const char* json;   // null for JSON's null
    bool note;
  } cases[] = {
      {0x70, 0x30, 0x19, "1991-07-03", "1991-07-03", false},
      {0x21, 0x52, 0x98, "1989-12-25", "1989-12-25", false},
      {0x10, 0x40, 0x72, "2027-01-04", "2027-01-04", false},  // written on 2027-01-04
      {0x00, 0x00, 0x00, "never", nullptr, false},
      {0x31, 0x30, 0x19, "not a date (see Notes)", nullptr, true},  // month 13
      {0x70, 0xA0, 0x19, "not a date (see Notes)", nullptr, true},  // a nibble that is no digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RadioImage image = golden("system-uhf.img");
    image[hdr::date_month.offset] = c.month;
    image[hdr::date_day.offset] = c.day;
    image[hdr::date_year.offset] = c.year;
    const DecodedImage r = decode_image(image);
    const std::string text = report_text(r, "x.img");
    // The line end is part of the search, so "never" or a date cannot match the beginning of a
    // longer text.
    EXPECT_NE(text.find(std::string("Programmed:       ") + c.text + "\n"), std::string::npos) << text;
    // The note must appear for the rows that expect it and be absent for the others, three zero
    // bytes included.
    EXPECT_EQ(text.find("are not a date of programming") != std::string::npos, c.note) << text;
    const JsonValue json = report_json(r, "x.img");
    const JsonValue& date = at(at(json, "header"), "programmed_date");
    if (c.json != nullptr) {
      EXPECT_EQ(date.text, c.json);
    } else {
      EXPECT_EQ(date.type, JsonValue::Type::null);
    }
  }
}

TEST(Diff, SameImagesHaveNoDifferences) {
  const RadioImage a = golden("scan-vhf.img");
  EXPECT_EQ(diff_images(a, "a", a, "b").differing_bytes, 0);
}

TEST(Diff, NamesTheRegionTheChannelAndTheField) {
  const RadioImage a = golden("system-uhf.img");
  // Each row changes one byte at `at` to `value` and lists pieces of text that the diff must
  // contain; their order is not checked.
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    std::vector<const char*> lines;
  } cases[] = {
      {"band letter", 3, 'T', {"header (0000h-001Fh): 1 byte differs", "band_letter: ", "-> T"}},
      {"volume", 15, 0x07, {"header (0000h-001Fh): 1 byte differs", "power_up.volume: ", "-> 7"}},
      {"channel name", 32 * 2 + 7, 0xDA,  // first character of block 2
       {"channel blocks (0020h-061Fh): 2 bytes differ", "mode 1 channel 2 (block 2)", "name: ", "-> Z"}},
      {"tracking point", 2016, 1, {"tracking block (07E0h-07FFh): 2 bytes differ", "squelch_opening: 92 104 118 -> 1 104 118"}},
      {"DTMF timing", 1664, 0x77, {"DTMF tones and timing (0670h-0682h): 1 byte differs", "0680h: "}},
      {"unwritten", 1800, 0x01, {"dialling strings (0700h-079Fh): 1 byte differs", "0708h: 20 -> 01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RadioImage b = a;
    b[c.at] = c.value;
    // The changed block gets a matching checksum again, so the checksum byte differs too and those
    // rows expect "2 bytes differ". The limits are the channel blocks 1 to 48, bytes 32 to 1567.
    if (c.at >= 32 && c.at < 1568) set_block_checksum(b.block(c.at / 32));
    // The tracking block is block 63, from byte 2016 on, and has its checksum renewed in the same
    // way.
    if (c.at >= 2016) set_block_checksum(b.block(63));
    const ImageDiff d = diff_images(a, "old.img", b, "new.img");
    EXPECT_GT(d.differing_bytes, 0);
    EXPECT_NE(d.text.find("--- old.img\n+++ new.img\n"), std::string::npos);
    for (const char* line : c.lines) EXPECT_NE(d.text.find(line), std::string::npos) << line << "\n" << d.text;
  }
}

// The same personality in two layouts: the diff must state the change of layout and still run
// through the regions of the first image's map.
TEST(Diff, ImagesOfTwoLayoutsAreComparedAll) {
  const RadioImage a = golden("standard-vhf.img");
  const RadioImage b = golden("standard-vhf-code5.img");
  const ImageDiff d = diff_images(a, "a", b, "b");
  EXPECT_GT(d.differing_bytes, 0);
  EXPECT_NE(d.text.find("layout: standard -> scan_system"), std::string::npos) << d.text;
}

// The marks maint sets when a level is changed by hand are named for their channel, in the
// channel block (high power, modulation) and in the bytes beside the tables (squelch and
// low power), never shown as raw bytes.
TEST(Diff, NamesTheMarksOfLevelsChangedByHand) {
  struct Case {
    const char* image;
    std::size_t block;       // channel block whose in-block marks are set
    std::uint8_t modulation;  // that layout's modulation mark in byte 25
    // The pieces span several lines, so they also pin the order and the indent. Scan/System lists
    // the table marks under a region of their own with two spaces; in Standard they belong to a
    // channel block and have four.
    std::vector<const char*> lines;
  } const cases[] = {
      {"system-uhf.img", 2, 0x80,
       {"  mode 1 channel 2 (block 2) \"WORKS 2\"\n    changed_by_hand.high_power: false -> true\n"
        "    changed_by_hand.modulation: false -> true\n",
        "marks of levels changed by hand (0694h-069Fh): 2 bytes differ\n"
        "  mode 1 channel 3 (block 3) \"STREETS\": changed_by_hand.squelch: false -> true\n"
        "  mode 1 channel 9 (block 9) \"SIGNALS\": changed_by_hand.low_power: false -> true\n"}},
      {"standard-vhf.img", 2, 0x20,
       {"  channel 2 (block 2) \"CREW 2\"\n    changed_by_hand.high_power: false -> true\n"
        "    changed_by_hand.modulation: false -> true\n",
        "    channel 3 (block 3) \"FOREST R\": changed_by_hand.squelch: false -> true\n"
        "    channel 9 (block 9) \"PAGER\": changed_by_hand.low_power: false -> true\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const RadioImage a = golden(c.image);
    RadioImage b = a;
    // 40h is the high-power mark in both layouts, while the modulation mark is 80h in Scan/System
    // and 20h in Standard. The checksum has to be renewed after this byte is changed, or the diff
    // would also report a wrong checksum.
    b.block(c.block)[25] |= static_cast<std::uint8_t>(0x40 | c.modulation);
    set_block_checksum(b.block(c.block));
    // Eight blocks share a byte, starting with block 1 in the lowest bit: block 3 is bit 2, 04h,
    // of the first squelch byte, and block 9 is bit 0, 01h, of the second low-power byte.
    b[0x694] |= 0x04;  // squelch of block 3
    b[0x69B] |= 0x01;  // low power of block 9
    const ImageDiff d = diff_images(a, "old.img", b, "new.img");
    for (const char* line : c.lines) EXPECT_NE(d.text.find(line), std::string::npos) << line << "\n" << d.text;
    // As raw bytes, the two marks would have ended in these values.
    EXPECT_EQ(d.text.find(" -> 04"), std::string::npos) << "a mark shown as a raw byte\n" << d.text;
    EXPECT_EQ(d.text.find(" -> 01"), std::string::npos) << "a mark shown as a raw byte\n" << d.text;
  }
}

}  // namespace
