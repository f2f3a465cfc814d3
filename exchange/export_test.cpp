// The JSON and CSV forms read back as a script or a spreadsheet would: the JSON is parsed
// strictly and checked field by field against the record, the CSV is split into rows and
// columns and checked against the channels and against hand-worked values.
#include "exchange/export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tools/personality_fixture/personality_fixture.h"

namespace {

using fixture::Channel;
using fixture::digital;
using fixture::inverted;
using fixture::no_tone;
using fixture::set_text;
using fixture::tone_hz;

// ---- a strict JSON reader, enough for these documents --------------------------------------

struct Value;
using Object = std::map<std::string, Value>;
using Array = std::vector<Value>;
// One parsed JSON value. Objects and arrays sit behind shared_ptr because Value is still
// incomplete where the variant is declared; copies of a Value therefore share them. The accessors
// throw std::bad_variant_access when the value has another type, so a number written as a string
// fails the test and is not converted.
struct Value {
  std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Object>,
               std::shared_ptr<Array>>
      v;
  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
  double num() const { return std::get<double>(v); }
  bool flag() const { return std::get<bool>(v); }
  const std::string& str() const { return std::get<std::string>(v); }
  const Array& arr() const { return *std::get<std::shared_ptr<Array>>(v); }
  // A missing member throws with its name. The map's own operator[] would add an empty one, and it
  // cannot be called on a const object.
  const Value& operator[](const std::string& key) const {
    const Object& o = *std::get<std::shared_ptr<Object>>(v);
    const auto it = o.find(key);
    if (it == o.end()) throw std::runtime_error("no member " + key);
    return it->second;
  }
  // at() checks the index, so a list that is too short throws.
  const Value& operator[](std::size_t i) const { return arr().at(i); }
};

// A recursive descent reader with a single position, at_. value() looks at the first character,
// reads that kind of value and calls itself for members and elements. Errors are thrown, not
// returned, so a half-read value never reaches a test.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  Value document() {
    Value v = value();
    space();
    // Only white space may follow the outermost value, so a stray bracket or a second document is
    // an error.
    if (at_ != s_.size()) fail("text after the document");
    return v;
  }

 private:
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + " at " + std::to_string(at_));
  }
  // strchr also finds the NUL that ends its own list, so a NUL byte in the text has to be ruled
  // out separately.
  void space() {
    while (at_ < s_.size() && std::strchr(" \n\r\t", s_[at_]) && s_[at_] != '\0') ++at_;
  }
  // Skips white space, then moves on only if the character matches. A caller can thus try for a
  // comma and, failing that, ask for the closing bracket at the same place.
  bool eat(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
    return false;
  }
  void expect(char c) {
    if (!eat(c)) fail("unexpected character");
  }
  // Does not skip white space; value() has done so before. A word cut off by the end of the text
  // compares as different, without reading past it.
  bool word(const char* w) {
    const std::size_t n = std::strlen(w);
    if (s_.compare(at_, n, w) != 0) return false;
    at_ += n;
    return true;
  }
  std::string string() {
    // White space is skipped only before the opening quote. From there on each byte counts, so
    // spaces within a text are kept.
    expect('"');
    std::string out;
    while (true) {
      if (at_ >= s_.size()) fail("open string");
      const auto c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return out;
      // JSON allows these only as escapes, so a raw line end within a text is an error.
      if (c < 0x20) fail("control character in a string");
      // U+0080 to U+009F are C2h 80h to C2h 9Fh in UTF-8, so C2h with a second byte below A0h is a
      // control character in the raw. C2h A0h passes.
      if (c == 0xC2 && at_ < s_.size() && static_cast<unsigned char>(s_[at_]) < 0xA0)
        fail("8-bit control character not escaped");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      // at() throws if the text ends right after the backslash.
      const char e = s_.at(at_++);
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          const unsigned cp = static_cast<unsigned>(std::stoul(s_.substr(at_, 4), nullptr, 16));
          at_ += 4;
          // The record's texts are single bytes, so no character above FFh can come from them.
          if (cp >= 0x100) fail("only \\u escapes below 0x100 are expected");
          // Put back as UTF-8, the form in which text_field gives the expected value: 9Bh becomes
          // C2h 9Bh.
          if (cp >= 0x80 && cp < 0xA0) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          } else if (cp < 0x80) {
            out += static_cast<char>(cp);
          } else {
            // From A0h on the exporter writes the character itself, so an escape here would mean
            // that its control character range is too wide.
            fail("a printable character written as an escape");
          }
          break;
        }
        default: fail("bad escape");
      }
    }
  }
  Value value() {
    space();
    if (at_ >= s_.size()) fail("end of text");
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      auto o = std::make_shared<Object>();
      // An empty object is taken here. Once a comma has been read another key must follow, so a
      // comma before the closing bracket is an error.
      if (!eat('}')) {
        do {
          space();
          std::string k = string();
          expect(':');
          // emplace leaves an existing key alone and reports it. Without the check a member
          // written twice would go unnoticed, with the first value kept.
          if (!o->emplace(k, value()).second) fail("duplicate key");
        } while (eat(','));
        expect('}');
      }
      return {o};
    }
    if (c == '[') {
      ++at_;
      auto a = std::make_shared<Array>();
      if (!eat(']')) {
        // As with objects, a comma must be followed by another element.
        do a->push_back(value());
        while (eat(','));
        expect(']');
      }
      return {a};
    }
    if (c == '"') return {string()};
    if (word("true")) return {true};
    if (word("false")) return {false};
    if (word("null")) return {nullptr};
    std::size_t used = 0;
    // Anything that is no bracket, quote or known word has to be a number; stod throws if it
    // cannot read one.
    const double d = std::stod(s_.substr(at_), &used);
    if (used == 0) fail("not a value");
    // stod stops at the first character that is not part of the number: for "6.25," used is 4 and
    // the comma is left for the caller.
    at_ += used;
    return {d};
  }

  // A reference, not a copy: the text must live until document() has returned.
  const std::string& s_;
  std::size_t at_ = 0;
};

Value parse_json(const std::string& text) { return Reader(text).document(); }

// ---- a CSV reader (RFC 4180: quoted fields, doubled quotes, CRLF) --------------------------

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  // There is always a row to add to. Each CRLF closes the current row and opens the next, so a
  // well-formed text leaves one empty row at the end.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Must come before the test for a closing quote. Two quotes in a row stand for one and the
      // second is skipped, so "X,""Q""" reads as X,"Q".
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      // The opening quote only switches the state; it is not part of the field.
      quoted = true;
    } else if (c == ',') {
      // A comma ends a field only outside quotes; within them the branch above keeps it as text.
      rows.back().push_back(field), field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field), field.clear();
      rows.emplace_back();
      ++i;
    } else {
      // A carriage return without a line feed also lands here and is kept as text.
      field += c;
    }
  }
  // Text left over after the last CRLF means that the final row was not ended. The empty row
  // checked here is then dropped, so callers count only real rows.
  EXPECT_TRUE(field.empty() && rows.back().empty()) << "the last row has no line end";
  rows.pop_back();
  return rows;
}

// ---- fixtures ------------------------------------------------------------------------------

PersonalityRecord load_sample(const std::string& name) {
  PersonalityRecord r{};
  const LoadResult loaded =
      load_personality(std::string(RVX_EXAMPLES_DIR) + "/" + name, r, OpenFor::read_only);
  // The googletest ASSERT macros need a function that returns void, so this helper ends the whole
  // test program if a sample cannot be read in full.
  if (!loaded.complete()) std::abort();
  return r;
}

// Each name is looked up in RVX_EXAMPLES_DIR, and the file must be there.
const char* const SAMPLES[] = {"scan-vhf.per", "standard-vhf.per", "system-800.per",
                               "system-uhf.per"};

// A System radio on 450-470 MHz whose channels reach each squelch combination.
PersonalityRecord squelch_mix() {
  // Band code 6, two modes of up to 16 channels. Only the slots filled below are in use, so the
  // listing has eight channels.
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 6, 2, 16);
  // The tests address these by position, so their order matters: RXONLY is channels[5], and the
  // seven of mode 1 put M2 at channels[7]. A channel added here also shifts the rows of the CSV
  // table.
  fixture::set_mode_channels(
      r, 1,
      {{.tx_mhz = 453.25, .rx_mhz = 453.25, .name = "PLAIN"},
       {.tx_mhz = 453.25, .rx_mhz = 458.25, .tx_tone = tone_hz(100.0), .name = "TONE",
        .tx_flags = TX_TONE_HI},
       {.tx_mhz = 460.0, .rx_mhz = 465.0, .tx_tone = tone_hz(131.8), .rx_tone = tone_hz(131.8),
        .name = "TSQL"},
       {.tx_mhz = 460.0, .rx_mhz = 460.0, .tx_tone = digital(23), .rx_tone = inverted(23),
        .name = "DCS"},
       {.tx_mhz = 460.0, .rx_mhz = 460.0, .tx_tone = tone_hz(100.0), .rx_tone = digital(754),
        .name = "X,\"Q\""},
       {.tx_mhz = 0.0, .rx_mhz = 451.00625, .rx_tone = tone_hz(67.0), .name = "RXONLY"},
       {.tx_mhz = 460.0, .rx_mhz = 460.0, .name = "\x1b[2J\xE9\x9B"}});
  // A code on transmit alone is a Cross case, "DTCS->". Its place in mode 2 also shows that
  // Location runs on while the channel number starts again at 1.
  fixture::set_mode_channels(r, 2, {{.tx_mhz = 462.5, .rx_mhz = 462.5, .tx_tone = digital(25),
                                     .rx_tone = no_tone(), .name = "M2"}});
  // One byte of each kind: 01h is an ASCII control character, E9h a printable one above 127, 9Bh
  // an 8-bit control character.
  set_text(r.serial, "SN\x01\xE9\x9B");
  // Both characters that JSON must escape with a backslash.
  set_text(r.radio_text[0], "Shop \"A\"\\B");
  // The JSON reads these two bytes twice, as text in radio_text[7] and as numbers in the scan
  // section; as text they are control characters.
  r.radio_text[7][0] = 2;  // P1 in mode 2 and P2 in mode 1 when scanning across modes
  r.radio_text[7][1] = 1;
  return r;
}

// ---- JSON ----------------------------------------------------------------------------------

std::string text_field(std::string_view s) {  // what the JSON reader gives back for a field
  // The conversion is written out again and not taken from the exporter, so a mistake there shows
  // up as a difference. Control characters stay as they are, because the reader has already undone
  // their escapes.
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

void expect_side(const Value& v, const PersonalityRecord& r, std::uint16_t code, bool step,
                 ToneType type, std::uint16_t bits) {
  EXPECT_EQ(v["code"].num(), code);
  // The exporter prints five decimals, so the value read back may be off by half of the fifth,
  // 0.000005.
  EXPECT_NEAR(v["mhz"].num(), frequency_mhz(static_cast<std::int16_t>(code), r.band, step), 5e-6);
  const Value& t = v["tone"];
  // The option bits in the same word are masked off, or a channel with high power would seem to
  // have another tone.
  const unsigned value = bits & TONE_VALUE_MASK;
  switch (type) {
    // Only the type is checked: a side without a tone may also have a "value" member for leftover
    // bits.
    case ToneType::none: EXPECT_EQ(t["type"].str(), "none"); break;
    case ToneType::digital:
      EXPECT_EQ(t["type"].str(), "digital");
      EXPECT_EQ(t["code"].num(), value);
      break;
    case ToneType::frequency:
      EXPECT_EQ(t["type"].str(), "frequency");
      // One decimal holds tenths of a hertz in full, so the tolerance covers floating point error
      // alone.
      EXPECT_NEAR(t["hz"].num(), value / 10.0, 1e-9);
      break;
    case ToneType::inverted:
      EXPECT_EQ(t["type"].str(), "inverted");
      EXPECT_EQ(t["code"].num(), value);
      break;
  }
}

// Every field of the record against the parsed JSON.
void expect_record(const Value& j, const PersonalityRecord& r) {
  EXPECT_EQ(j["radio_type"]["code"].num(), r.radio_type);
  EXPECT_EQ(j["band"]["code"].num(), r.band);
  EXPECT_EQ(j["serial"].str(), text_field(field_text(r.serial)));
  // The date decides for the revision too, as in json_text.
  if (r.programmed_date[0] == '\0') {
    EXPECT_TRUE(j["programmed_date"].is_null());
  } else {
    // Compared without text_field, which holds as long as date and revision are plain ASCII.
    EXPECT_EQ(j["programmed_date"].str(), field_text(r.programmed_date));
    EXPECT_EQ(j["software_revision"].str(), field_text(r.software_revision));
  }
  // ASSERT leaves this function when the size is wrong, but the calling test goes on.
  ASSERT_EQ(j["radio_text"].arr().size(), 8u);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(j["radio_text"][i].str(), text_field(field_text(r.radio_text[i])));

  const Value& o = j["radio_options"];
  // The raw byte is checked beside the booleans taken from it, so a wrong mask in the field table
  // shows up even if the offset is right.
  EXPECT_EQ(o["flags"].num(), r.radio_flags);
  EXPECT_EQ(o["beep"].flag(), (r.radio_flags & RADIO_BEEP) != 0);
  EXPECT_EQ(o["home_key_disabled"].flag(), (r.radio_flags & RADIO_HOME_KEY_DISABLED) != 0);
  EXPECT_EQ(o["min_volume"].num(), r.min_volume);
  EXPECT_EQ(o["power_up_volume"].num(), r.power_up_volume);
  EXPECT_EQ(o["channels_per_mode"].num(), r.channels_per_mode);
  EXPECT_EQ(o["channel_number_stride"].num(), r.channel_number_stride);
  EXPECT_EQ(o["mode_count"].num(), r.mode_count);
  EXPECT_EQ(o["power_up_mode"].num(), r.power_up_mode);
  EXPECT_EQ(o["power_up_channel"].num(), r.power_up_channel);
  EXPECT_EQ(o["home_mode"].num(), r.home_mode);
  // Three lists of eight share this loop; an element that is missing throws in at().
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(o["home_channels"][i].num(), r.home_channels[i]);
    EXPECT_EQ(j["scan"]["p1_channels"][i].num(), r.p1_channels[i]);
    EXPECT_EQ(j["scan"]["p2_channels"][i].num(), r.p2_channels[i]);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // The record holds tenths of a hertz: 1318 is read back as 131.8.
    EXPECT_NEAR(j["page47"]["group1_tones_hz"][i].num(), r.p47_group1_tones[i] / 10.0, 1e-9);
    EXPECT_NEAR(j["page47"]["group2_tones_hz"][i].num(), r.p47_group2_tones[i] / 10.0, 1e-9);
  }
  EXPECT_EQ(j["page47"]["decode_group_mask"].num(), r.p47_decode_group_mask);
  EXPECT_EQ(j["page47"]["qx_format"].num(), r.qx_format);
  EXPECT_EQ(j["page47"]["flags"].num(), r.p47_flags);
  EXPECT_EQ(j["dtmf"]["flags"].num(), r.dtmf_flags);
  EXPECT_EQ(j["dtmf"]["mode_mask"].num(), r.dtmf_mode_mask);
  EXPECT_EQ(j["dtmf"]["digit_ms"].num(), r.dtmf_digit_ms);
  EXPECT_EQ(j["dtmf"]["pause_ms"].num(), r.dtmf_pause_ms);
  EXPECT_EQ(j["dtmf"]["star_hash_ms"].num(), r.dtmf_star_hash_ms);
  ASSERT_EQ(j["dtmf"]["phone_numbers"].arr().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(j["dtmf"]["phone_numbers"][i].str(), text_field(field_text(r.phone_numbers[i])));
  EXPECT_EQ(j["qx_star"]["flags"].num(), r.star_flags);
  EXPECT_EQ(j["qx_star"]["id"].num(), r.star_id);
  EXPECT_EQ(j["qx_star"]["emergency_mode"].num(), r.emergency_mode);
  EXPECT_EQ(j["qx_star"]["emergency_channel"].num(), r.emergency_channel);
  EXPECT_EQ(j["qx_star"]["emergency_start_delay_ms"].num(), r.emergency_start_delay_ms);
  EXPECT_EQ(j["scan"]["flags"].num(), r.scan_flags);
  EXPECT_NEAR(j["scan"]["resume_delay_s"].num(), r.scan_resume_delay / 10.0, 1e-9);
  // Read as unsigned bytes, as the exporter does; where char is signed a value above 127 would
  // come out negative.
  const auto last_line = reinterpret_cast<const unsigned char*>(r.radio_text[7]);
  EXPECT_EQ(j["scan"]["p1_across_modes_mode"].num(), last_line[0]);
  EXPECT_EQ(j["scan"]["p2_across_modes_mode"].num(), last_line[1]);

  // The expected list comes from listed_channels, so this shows that the JSON follows it, not that
  // the choice of channels is right. EveryChannelTheRadioIsGivenIsListedInItsOrder checks the
  // choice.
  const auto listed = listed_channels(r);
  const Array& channels = j["channels"].arr();
  ASSERT_EQ(channels.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Value& c = channels[i];
    const ChannelSlot& s = *listed[i].slot;
    SCOPED_TRACE("channel " + std::to_string(i));
    // A Standard radio's channels have no "mode" member, and asking for it would throw.
    if (r.radio_type != RADIO_STANDARD) {
      EXPECT_EQ(c["mode"].num(), listed[i].mode);
    }
    EXPECT_EQ(c["channel"].num(), listed[i].channel);
    EXPECT_EQ(c["name"].str(), text_field(field_text(s.name)));
    EXPECT_EQ(c["cct"].num(), s.cct);
    // The masked flag turns into a bool, so any bit that is left counts as the 6.25 kHz raster.
    expect_side(c["tx"], r, s.tx_code, s.slot_flags & SLOT_TX_6K25, tx_tone_type(s), s.tx_tone);
    expect_side(c["rx"], r, s.rx_code, s.slot_flags & SLOT_RX_6K25, rx_tone_type(s), s.rx_tone);
    const Value& f = c["options"];
    // The options lie in three different words of the slot. Naming word and mask here for each key
    // catches an option table row that reads the wrong one.
    EXPECT_EQ(f["tne"].flag(), (s.tx_tone & TX_TONE_TNE) != 0);
    EXPECT_EQ(f["hi"].flag(), (s.tx_tone & TX_TONE_HI) != 0);
    EXPECT_EQ(f["qx_star"].flag(), (s.tx_tone & TX_TONE_QXSTAR) != 0);
    EXPECT_EQ(f["scn"].flag(), (s.tx_tone & TX_TONE_SCN) != 0);
    EXPECT_EQ(f["lit"].flag(), (s.rx_tone & RX_TONE_LIT) != 0);
    EXPECT_EQ(f["p47"].flag(), (s.rx_tone & RX_TONE_P47) != 0);
    EXPECT_EQ(f["os"].flag(), (s.rx_tone & RX_TONE_OS) != 0);
    EXPECT_EQ(f["st"].flag(), (s.slot_flags & SLOT_ST) != 0);
    EXPECT_EQ(f["ste"].flag(), (s.rx_tone & RX_TONE_STE) != 0);
    EXPECT_EQ(f["txl"].flag(), (s.slot_flags & SLOT_TXL) != 0);
  }
}

TEST(PersprintJson, EverySampleParsesAndCarriesEveryField) {
  for (const char* name : SAMPLES) {
    SCOPED_TRACE(name);
    const PersonalityRecord r = load_sample(name);
    const std::string text = json_text(r, name);
    // The document ends in exactly one line end after its closing bracket.
    ASSERT_TRUE(text.ends_with("}\n"));
    const Value j = parse_json(text);
    EXPECT_EQ(j["personality"].str(), name);
    expect_record(j, r);
    // With no channels the loop in expect_record would have nothing to compare and would pass.
    EXPECT_FALSE(j["channels"].arr().empty());
  }
}

TEST(PersprintJson, HandWorkedChannelsAndAwkwardText) {
  const PersonalityRecord r = squelch_mix();
  // The path is text too, and its quotes must come back unchanged.
  const Value j = parse_json(json_text(r, "dir/with \"quote\".per"));
  expect_record(j, r);
  EXPECT_EQ(j["personality"].str(), "dir/with \"quote\".per");
  EXPECT_EQ(j["serial"].str(), "SN\x01\xC3\xA9\xC2\x9B");  // controls escaped, E9h as U+00E9
  EXPECT_EQ(j["radio_type"]["name"].str(), "System (16 Key)");
  EXPECT_EQ(j["band"]["range"].str(), "450 - 470");
  EXPECT_TRUE(j["programmed_date"].is_null());
  // Hand-worked: 451.00625 MHz lies on the 6.25 kHz raster, 460.0 MHz on the 5 kHz one.
  const Value& rx_only = j["channels"][5]["rx"];
  // An exact comparison works because the text 451.00625 is read to the same double as the
  // literal; rounding in the exporter's arithmetic is gone once five decimals are printed.
  EXPECT_EQ(rx_only["mhz"].num(), 451.00625);
  EXPECT_EQ(rx_only["step_khz"].num(), 6.25);
  // A transmit code of 0 gives 0 MHz in the JSON; only the CSV turns it into "off".
  EXPECT_EQ(j["channels"][5]["tx"]["mhz"].num(), 0.0);
  EXPECT_EQ(j["channels"][2]["tx"]["tone"]["hz"].num(), 131.8);
  EXPECT_EQ(j["channels"][3]["rx"]["tone"]["type"].str(), "inverted");
  // Index 7 follows the seven channels of mode 1, so it is the first one of mode 2.
  EXPECT_EQ(j["channels"][7]["mode"].num(), 2);
  EXPECT_EQ(j["channels"][7]["channel"].num(), 1);
}

TEST(PersprintJson, UnknownTypeAndBandAreNullNotGuessed) {
  // Built with valid codes first; type and band are overwritten afterwards, so only those two are
  // unknown to the tables.
  PersonalityRecord r = fixture::make_personality(RADIO_SCAN, 0, 1, 1);
  r.radio_type = 7;
  r.band = 11;
  const Value j = parse_json(json_text(r, "x.per"));
  EXPECT_TRUE(j["radio_type"]["name"].is_null());
  EXPECT_TRUE(j["band"]["label"].is_null());
  EXPECT_TRUE(j["channels"].arr().empty());  // the first slot is not in use
}

// ---- CSV -----------------------------------------------------------------------------------

std::map<std::string, std::string> row_map(const std::vector<std::string>& heading,
                                           const std::vector<std::string>& row) {
  std::map<std::string, std::string> m;
  // Stops at the shorter of the two rows. A column that is missing then reads as an empty text, so
  // the number of columns is checked separately, in the heading test.
  for (std::size_t i = 0; i < heading.size() && i < row.size(); ++i) m[heading[i]] = row[i];
  return m;
}

TEST(PersprintCsv, HeadingIsChirpsColumnLayout) {
  const auto rows = parse_csv(csv_text(squelch_mix()));
  ASSERT_FALSE(rows.empty());
  const std::vector<std::string> expected = {
      "Location", "Name",      "Frequency", "Duplex",   "Offset",       "Tone",
      "rToneFreq", "cToneFreq", "DtcsCode",  "DtcsPolarity", "RxDtcsCode", "CrossMode",
      "Mode",     "TStep",     "Skip",      "Power",    "Comment",      "URCALL",
      "RPT1CALL", "RPT2CALL",  "DVCODE"};
  EXPECT_EQ(rows[0], expected);
  // Each row is counted, the heading included. The comma in the name X,"Q" would make a field too
  // many if it were not quoted.
  for (const auto& row : rows) EXPECT_EQ(row.size(), expected.size());
}

TEST(PersprintCsv, SquelchCombinationsDuplexAndQuoting) {
  const auto rows = parse_csv(csv_text(squelch_mix()));
  // Must hold before the loop below, which takes rows[i + 1] for each entry of the table.
  ASSERT_EQ(rows.size(), 9u);  // heading and eight channels
  // The values are texts, not numbers, so the count of decimals and the leading zeros of codes are
  // checked as well.
  struct Expect {
    const char *name, *freq, *duplex, *offset, *tone, *rtone, *ctone, *code, *polarity,
        *rx_code, *cross, *step, *power, *comment;
  };
  // Frequency is the receive side: TONE sends on 453.25 and receives on 458.25, hence 458.250000,
  // "-" and 5.000000. A column that a channel does not use keeps its filler: X,"Q" has no code on
  // transmit, so DtcsCode stays 023 while RxDtcsCode is 754. RXONLY uses the 6.25 kHz raster, the
  // others the 5 kHz one.
  const Expect table[] = {
      {"PLAIN", "453.250000", "", "0.000000", "", "88.5", "88.5", "023", "NN", "023",
       "Tone->Tone", "5.00", "Low", "Mode 1 Ch 1 Cct 0"},
      {"TONE", "458.250000", "-", "5.000000", "Tone", "100.0", "88.5", "023", "NN", "023",
       "Tone->Tone", "5.00", "High", "Mode 1 Ch 2 Cct 0"},
      {"TSQL", "465.000000", "-", "5.000000", "TSQL", "131.8", "131.8", "023", "NN", "023",
       "Tone->Tone", "5.00", "Low", "Mode 1 Ch 3 Cct 0"},
      {"DCS", "460.000000", "", "0.000000", "DTCS", "88.5", "88.5", "023", "NR", "023",
       "Tone->Tone", "5.00", "Low", "Mode 1 Ch 4 Cct 0"},
      {"X,\"Q\"", "460.000000", "", "0.000000", "Cross", "100.0", "88.5", "023", "NN", "754",
       "Tone->DTCS", "5.00", "Low", "Mode 1 Ch 5 Cct 0"},
      {"RXONLY", "451.006250", "off", "0.000000", "Cross", "88.5", "67.0", "023", "NN", "023",
       "->Tone", "6.25", "Low", "Mode 1 Ch 6 Cct 0"},
      {"?[2J\xC3\xA9?", "460.000000", "", "0.000000", "", "88.5", "88.5", "023", "NN", "023",
       "Tone->Tone", "5.00", "Low", "Mode 1 Ch 7 Cct 0"},
      {"M2", "462.500000", "", "0.000000", "Cross", "88.5", "88.5", "025", "NN", "023",
       "DTCS->", "5.00", "Low", "Mode 2 Ch 1 Cct 0"},
  };
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const Expect& e = table[i];
    SCOPED_TRACE(e.name);
    // Not const, because the map's operator[] may add an entry.
    auto m = row_map(rows[0], rows[i + 1]);
    // Counted over both modes, so M2 has Location 8.
    EXPECT_EQ(m["Location"], std::to_string(i + 1));
    EXPECT_EQ(m["Name"], e.name);
    EXPECT_EQ(m["Frequency"], e.freq);
    EXPECT_EQ(m["Duplex"], e.duplex);
    EXPECT_EQ(m["Offset"], e.offset);
    EXPECT_EQ(m["Tone"], e.tone);
    EXPECT_EQ(m["rToneFreq"], e.rtone);
    EXPECT_EQ(m["cToneFreq"], e.ctone);
    EXPECT_EQ(m["DtcsCode"], e.code);
    EXPECT_EQ(m["DtcsPolarity"], e.polarity);
    EXPECT_EQ(m["RxDtcsCode"], e.rx_code);
    EXPECT_EQ(m["CrossMode"], e.cross);
    EXPECT_EQ(m["Mode"], "FM");
    EXPECT_EQ(m["TStep"], e.step);
    EXPECT_EQ(m["Power"], e.power);
    EXPECT_EQ(m["Comment"], e.comment);
  }
}

TEST(PersprintCsv, SamplesGiveOneRowPerListedChannelWithItsFrequencies) {
  for (const char* name : SAMPLES) {
    SCOPED_TRACE(name);
    const PersonalityRecord r = load_sample(name);
    const auto rows = parse_csv(csv_text(r));
    const auto listed = listed_channels(r);
    // One row more than there are channels, for the heading.
    ASSERT_EQ(rows.size(), listed.size() + 1);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const ChannelSlot& s = *listed[i].slot;
      auto m = row_map(rows[0], rows[i + 1]);
      const double rx = frequency_mhz(s.rx_code, r.band, s.slot_flags & SLOT_RX_6K25);
      const double tx = frequency_mhz(s.tx_code, r.band, s.slot_flags & SLOT_TX_6K25);
      // Half of the sixth decimal, the most that printing can change the value.
      EXPECT_NEAR(std::stod(m["Frequency"]), rx, 5e-7);
      // The transmit frequency comes back from Duplex and Offset.
      const double offset = std::stod(m["Offset"]);
      // Any Duplex other than "+" or "-" means that the transmit side equals the receive side;
      // "off" is sorted out below.
      const double back = m["Duplex"] == "+" ? rx + offset : m["Duplex"] == "-" ? rx - offset : rx;
      if (m["Duplex"] != "off") {
        // The offset was rounded to six decimals, which costs up to 0.0000005. A smaller
        // difference was written as simplex, so 0.000001 covers both cases.
        EXPECT_NEAR(back, tx, 1e-6);
      } else {
        EXPECT_EQ(s.tx_code, 0);
      }
      // Compared byte for byte, so this holds for sample names in plain ASCII without control
      // characters.
      EXPECT_EQ(m["Name"], std::string(field_text(s.name)));
    }
  }
}

TEST(PersprintCsv, StandardRadioListsItsOneListWithoutModes) {
  // 70 channels are set, more than the 64 that the listing takes, so the limit ends the list and
  // not an unused slot.
  PersonalityRecord r = fixture::make_personality(RADIO_STANDARD, 1, 1, 70);
  std::vector<Channel> list;
  for (int c = 0; c < 70; ++c) {
    // Steps of 25 kHz give 70 different frequencies from 150.0 to 151.725 MHz.
    const double mhz = 150.0 + 0.025 * c;
    list.push_back({.tx_mhz = mhz, .rx_mhz = mhz});
  }
  fixture::set_standard_channels(r, list);
  const auto rows = parse_csv(csv_text(r));
  ASSERT_EQ(rows.size(), 65u);  // at most 64 channels, as the report lists them
  // rows[0] is the heading, so rows[64] is the last channel kept.
  EXPECT_EQ(row_map(rows[0], rows[64])["Comment"], "Ch 64 Cct 0");
}

}  // namespace

namespace {

// Where each listed channel lies, as "mode.channel" (or the channel on a Standard radio).
std::string places(const std::vector<ListedChannel>& listed) {
  // An empty list gives an empty text; channels 1 and 8 of mode 1 give "1.1 1.8".
  std::string out;
  for (const ListedChannel& c : listed) {
    if (!out.empty()) out += ' ';
    out += c.mode == 0 ? std::to_string(c.channel) : std::to_string(c.mode) + "." + std::to_string(c.channel);
  }
  return out;
}

// The JSON and the CSV list every channel the programmer gives the radio, in its order:
// past an empty first channel, past gaps, past an empty mode; never a slot beyond the
// mode's channels or modes, nor one after the end of a Standard list.
TEST(PersprintExport, EveryChannelTheRadioIsGivenIsListedInItsOrder) {
  // Used for each filled slot, so position alone tells the channels apart. The Cct of 7 comes back
  // in each Comment.
  const Channel used{.tx_mhz = 151.0, .rx_mhz = 151.0, .cct = 7, .name = "C"};
  // With no frequencies set this fills a slot that counts as not in use.
  const Channel none{};
  // In the fourth case mode 1 has three filled slots and there is a filled mode 3, but the radio
  // is set to two modes of two channels, so "1.3" and "3.1" must not appear. The last two cases
  // are the opposite of the first two: a Standard list ends at a gap, and an empty first slot ends
  // it at once.
  const struct {
    const char* what;
    std::uint8_t type;
    int modes, per_mode;
    std::vector<std::vector<Channel>> channels;  // of modes 1, 2, ...; a Standard list first
    const char* listed;
  } cases[] = {
      {"empty first channel of mode 1", RADIO_SYSTEM, 3, 4, {{none, used}, {used, used}, {used}}, "1.2 2.1 2.2 3.1"},
      {"channel after a gap", RADIO_SCAN, 1, 8, {{used, none, none, none, none, none, none, used}}, "1.1 1.8"},
      {"empty mode between", RADIO_SYSTEM, 3, 2, {{used}, {}, {none, used}}, "1.1 3.2"},
      {"beyond the mode and the modes", RADIO_SYSTEM, 2, 2, {{used, used, used}, {used}, {used}}, "1.1 1.2 2.1"},
      {"Standard list to its first unused slot", RADIO_STANDARD, 1, 10, {{used, used, none, used}}, "1 2"},
      {"Standard list with an empty first slot", RADIO_STANDARD, 1, 10, {{none, used}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PersonalityRecord r = fixture::make_personality(c.type, 1, c.modes, c.per_mode);
    if (c.type == RADIO_STANDARD) {
      fixture::set_standard_channels(r, c.channels[0]);
    } else {
      // The fixture counts modes from 1, the vector from 0.
      for (std::size_t m = 0; m < c.channels.size(); ++m) fixture::set_mode_channels(r, static_cast<int>(m) + 1, c.channels[m]);
    }
    const auto listed = listed_channels(r);
    EXPECT_EQ(places(listed), c.listed);
    // The text is a temporary that lives to the end of this statement, and document() has finished
    // by then. The Value keeps its own copies of the strings.
    const Value j = Reader(json_text(r, "x")).document();
    EXPECT_EQ(j["channels"].arr().size(), listed.size());
    const auto rows = parse_csv(csv_text(r));
    // JSON and CSV must both agree with the list in length; the Comment column then shows that the
    // order of the rows agrees too.
    ASSERT_EQ(rows.size(), listed.size() + 1);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      // A Standard radio's Comment starts with the channel, as it has no mode to name.
      const std::string where = c.type == RADIO_STANDARD ? "" : "Mode " + std::to_string(listed[i].mode) + " ";
      EXPECT_EQ(row_map(rows[0], rows[i + 1])["Comment"], where + "Ch " + std::to_string(listed[i].channel) + " Cct 7");
    }
  }
}

// The Comment carries the Cct value and the options set other than high power (the Power
// column), by their report columns, so that an import can take them back.
TEST(PersprintCsv, CommentCarriesTheToneLevelAndTheOptions) {
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 1, 1, 4);
  // The first channel sets all four transmit flags, the second the receive and slot flags
  // together, and the third a receive side whose type says frequency but whose value is 0. The
  // mode has room for four channels; the last slot is left unused.
  fixture::set_mode_channels(
      r, 1,
      {{.tx_mhz = 151.0, .rx_mhz = 151.0, .cct = 96, .tx_flags = TX_TONE_TNE | TX_TONE_HI | TX_TONE_QXSTAR | TX_TONE_SCN},
       {.tx_mhz = 151.0, .rx_mhz = 151.0, .cct = 255, .rx_flags = RX_TONE_LIT | RX_TONE_P47 | RX_TONE_OS | RX_TONE_STE,
        .slot_flags = SLOT_ST | SLOT_TXL},
       {.tx_mhz = 151.0, .rx_mhz = 151.0, .rx_tone = {ToneType::frequency, 0}}});
  const auto rows = parse_csv(csv_text(r));
  // The heading and three channels.
  ASSERT_EQ(rows.size(), 4u);
  // The high power flag is set here but missing from the text; the next check finds it in Power.
  EXPECT_EQ(row_map(rows[0], rows[1])["Comment"], "Mode 1 Ch 1 Cct 96 Tne Qx* Scn");
  EXPECT_EQ(row_map(rows[0], rows[1])["Power"], "High");
  // The order is that of the option table, not of the words: ST, a slot flag, comes before Ste, a
  // receive flag.
  EXPECT_EQ(row_map(rows[0], rows[2])["Comment"], "Mode 1 Ch 2 Cct 255 Lit P47 Os ST Ste Txl");
  // A receive tone of value 0 is no tone to the radio, and none in the CSV.
  EXPECT_EQ(row_map(rows[0], rows[3])["Tone"], "");
}

}  // namespace
