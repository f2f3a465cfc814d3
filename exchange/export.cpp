/*
 * Turns one personality record into two texts, a JSON object of the whole record and a CSV with a
 * row per channel. Both take their channels from listed_channels, whose entries point at slots of
 * the record, so the record must outlive the list. The JSON side appends to one string through a
 * Json object that keeps depth and comma state between calls, so each open needs its matching
 * close, in order. The CSV side gathers a row as plain strings and quotes them last. Both pass
 * text bytes through the same control character test and UTF-8 conversion.
 */
#include "exchange/export.h"

#include "exchange/fields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>


namespace {

// ---- shared pieces -------------------------------------------------------------------------

// Frequency codes are read as signed 16-bit numbers, as the report reads them.
double side_mhz(std::uint16_t code, const PersonalityRecord& r, bool step_6k25) {
  // The cast turns a code of 8000h or more negative: FFFFh goes in as -1, not as 65535.
  return frequency_mhz(static_cast<std::int16_t>(code), r.band, step_6k25);
}

// Channel raster of one side in kHz.
double step_khz(const PersonalityRecord& r, bool step_6k25) {
  return channel_step_mhz(r.band, step_6k25) * 1000.0;
}

bool tx_6k25(const ChannelSlot& s) { return (s.slot_flags & SLOT_TX_6K25) != 0; }
bool rx_6k25(const ChannelSlot& s) { return (s.slot_flags & SLOT_RX_6K25) != 0; }

std::string format(const char* fmt, double value) {
  char buf[64];
  // snprintf cuts a longer result to 63 characters and still ends it with a NUL.
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

const char* type_name(std::uint8_t type) {
  switch (type) {
    case RADIO_SCAN: return "Scan (4 Key)";
    case RADIO_SYSTEM: return "System (16 Key)";
    case RADIO_STANDARD: return "Standard";
    // json_text writes a null name for this, with the raw code beside it.
    default: return nullptr;
  }
}

// Control characters of ASCII and their 8-bit counterparts (80h to 9Fh), which a terminal
// may take as the start of a command.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// A text byte as UTF-8: ASCII as it is, a byte above 127 as the character of the same number.
void append_character(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    // Two bytes are enough for anything up to FFh: E9h gives C0h | 3 = C3h, then 80h | 29h = A9h.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ---- JSON ----------------------------------------------------------------------------------

class Json {
 public:
  // Hands out the buffer itself, so that json_text can add the last line end and move the string
  // out.
  std::string& text() { return out_; }

  void open(std::string_view key, char bracket) {
    this->key(key);
    out_ += bracket;
    // Set after key() has cleared it, so that the first member inside the bracket gets no comma.
    first_ = true;
    ++depth_;
  }
  void close(char bracket) {
    // Lowered before the line break, so that the bracket lines up with the line that opened it.
    --depth_;
    // An empty object or list closes on the same line, as "[]".
    if (!first_) newline();
    out_ += bracket;
    // The closed object or list is itself a member of the one around it, so whatever follows needs
    // a comma.
    first_ = false;
  }
  void string(std::string_view key, std::string_view value) {
    this->key(key);
    quoted(value);
  }
  void number(std::string_view key, long long value) {
    this->key(key);
    out_ += std::to_string(value);
  }
  // A decimal number with the given printf precision, such as "%.5f" for MHz.
  void decimal(std::string_view key, const char* fmt, double value) {
    this->key(key);
    // JSON has no way to write an infinity or a NaN.
    out_ += std::isfinite(value) ? format(fmt, value) : std::string("null");
  }
  void boolean(std::string_view key, bool value) {
    this->key(key);
    out_ += value ? "true" : "false";
  }
  // A list of numbers already formatted, on one line.
  void inline_list(std::string_view key, const std::vector<std::string>& items) {
    this->key(key);
    out_ += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out_ += ", ";
      out_ += items[i];
    }
    out_ += ']';
  }
  void null(std::string_view key) {
    this->key(key);
    out_ += "null";
  }

 private:
  void newline() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }
  // An empty key is an element of a list.
  void key(std::string_view key) {
    // At depth 0 stands the outermost bracket, which gets neither a comma nor a line break before
    // it.
    if (depth_ > 0) {
      if (!first_) out_ += ',';
      newline();
    }
    first_ = false;
    if (!key.empty()) {
      quoted(key);
      out_ += ": ";
    }
  }
  void quoted(std::string_view s) {
    out_ += '"';
    for (const char ch : s) {
      // Where char is signed, a byte above 127 would be negative and miss the range tests.
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += ch;
      } else if (is_control(c)) {  // escaped, so that no terminal takes it as a command
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out_ += buf;
      } else {
        append_character(out_, c);
      }
    }
    out_ += '"';
  }

  std::string out_;
  int depth_ = 0;
  // True while the innermost open object or list has no member yet. One flag serves all depths,
  // because after a close the outer one has at least the member just closed.
  bool first_ = true;
};

template <std::size_t N>
std::string_view text_of(const char (&field)[N]) {
  return field_text(field);
}

unsigned field_value(const unsigned char* bytes, std::size_t offset, std::size_t width) {
  // The low byte comes first whatever the host's order: bytes 34h 12h give 1234h. A width other
  // than 1 is read as two bytes.
  return width == 1 ? bytes[offset] : bytes[offset] | (unsigned{bytes[offset + 1]} << 8);
}

// One row of the field table, read from the record's bytes.
void field(Json& j, const unsigned char* bytes, const RecordField& f) {
  // Element i starts i widths after the field's offset, so element 3 of a two-byte list lies 6
  // bytes in.
  const auto value = [&](std::size_t i) { return field_value(bytes, f.offset + i * f.width, f.width); };
  switch (f.kind) {
    case FieldKind::number:
      if (f.count == 1) {
        j.number(f.key, value(0));
      } else {
        std::vector<std::string> items;
        for (std::size_t i = 0; i < f.count; ++i) items.push_back(std::to_string(value(i)));
        j.inline_list(f.key, items);
      }
      break;
    // Only the one byte at the offset is tested, so the mask must lie within 8 bits.
    case FieldKind::flag: j.boolean(f.key, (bytes[f.offset] & f.mask) != 0); break;
    case FieldKind::tenths: j.decimal(f.key, "%.1f", value(0) / 10.0); break;
    case FieldKind::tones_hz: {
      std::vector<std::string> items;
      for (std::size_t i = 0; i < f.count; ++i) items.push_back(format("%.1f", value(i) / 10.0));
      j.inline_list(f.key, items);
      break;
    }
    case FieldKind::texts:
      j.open(f.key, '[');
      for (std::size_t i = 0; i < f.count; ++i) {
        const char* text = reinterpret_cast<const char*>(bytes + f.offset + i * f.width);
        // A text that fills its whole width has no NUL, so the width has to stop the search as
        // well.
        std::size_t n = 0;
        while (n < f.width && text[n] != '\0') ++n;
        j.string("", std::string_view(text, n));
      }
      j.close(']');
      break;
  }
}

void tone(Json& j, ToneType type, std::uint16_t bits) {
  // The tone words also carry option bits, such as TX_TONE_HI, which must not leak into the value.
  const unsigned value = bits & TONE_VALUE_MASK;
  j.open("tone", '{');
  switch (type) {
    case ToneType::none:
      j.string("type", "none");
      // Bits a side without a tone still holds (a receive side reads them as a code).
      if (value != 0) j.number("value", value);
      break;
    case ToneType::digital:
      j.string("type", "digital");
      j.number("code", value);
      break;
    case ToneType::frequency:
      j.string("type", "frequency");
      j.decimal("hz", "%.1f", value / 10.0);
      break;
    case ToneType::inverted:
      j.string("type", "inverted");
      j.number("code", value);
      break;
  }
  j.close('}');
}

void side(Json& j, std::string_view key, const PersonalityRecord& r, std::uint16_t code,
          bool step_6k25, ToneType type, std::uint16_t tone_bits) {
  j.open(key, '{');
  // The code is written as stored, unsigned, while the MHz after it takes the same bits as signed.
  j.number("code", code);
  j.decimal("mhz", "%.5f", side_mhz(code, r, step_6k25));
  j.decimal("step_khz", "%.2f", step_khz(r, step_6k25));
  tone(j, type, tone_bits);
  j.close('}');
}

void channel(Json& j, const PersonalityRecord& r, const ListedChannel& c) {
  const ChannelSlot& s = *c.slot;
  j.open("", '{');
  // Mode 0 marks a Standard radio; its channels have no "mode" member at all.
  if (c.mode != 0) j.number("mode", c.mode);
  j.number("channel", c.channel);
  j.string("name", text_of(s.name));
  side(j, "tx", r, s.tx_code, tx_6k25(s), tx_tone_type(s), s.tx_tone);
  side(j, "rx", r, s.rx_code, rx_6k25(s), rx_tone_type(s), s.rx_tone);
  j.number("cct", s.cct);
  j.open("options", '{');
  // Options not set are written as false, so each channel object has the same option keys.
  for (const ChannelOption& o : channel_options()) j.boolean(o.key, option_set(s, o));
  j.close('}');
  j.close('}');
}

// ---- CSV -----------------------------------------------------------------------------------

const std::vector<std::string_view> CSV_COLUMNS = {
    "Location", "Name",     "Frequency", "Duplex",    "Offset", "Tone",    "rToneFreq",
    "cToneFreq", "DtcsCode", "DtcsPolarity", "RxDtcsCode", "CrossMode", "Mode", "TStep",
    "Skip",     "Power",    "Comment",   "URCALL",    "RPT1CALL", "RPT2CALL", "DVCODE"};

// The value CHIRP's files carry in a tone or code column that the channel does not use.
constexpr const char* UNUSED_TONE = "88.5";
constexpr const char* UNUSED_CODE = "023";

// A field in UTF-8 with each control character shown as '?', quoted when it holds a comma
// or a quote.
std::string csv_field(std::string_view s) {
  // Line ends are already '?' after this step, which leaves only commas and quotes as a reason to
  // quote.
  const std::string text = visible_text(s);
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is doubled: X,"Q" is written as "X,""Q""".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool is_code(ToneType t) { return t == ToneType::digital || t == ToneType::inverted; }

// Tone mode, cross mode and the tone and code columns of one channel. A tone frequency goes
// to rToneFreq (transmit) and cToneFreq (receive), a digital code to DtcsCode (transmit) and
// RxDtcsCode (receive), its polarity to DtcsPolarity (N normal, R inverted; transmit first).
struct SquelchColumns {
  // The defaults describe a channel without tones; squelch_columns overwrites just the columns
  // that a side uses.
  std::string tone_mode, r_tone = UNUSED_TONE, c_tone = UNUSED_TONE, code = UNUSED_CODE,
                         polarity = "NN", rx_code = UNUSED_CODE, cross_mode = "Tone->Tone";
};

SquelchColumns squelch_columns(const ChannelSlot& s) {
  SquelchColumns q;
  const unsigned tv = s.tx_tone & TONE_VALUE_MASK, rv = s.rx_tone & TONE_VALUE_MASK;
  // A receive side of value 0 has no tone to the radio, whatever its type says.
  const ToneType tx = tx_tone_type(s), rx = rv == 0 ? ToneType::none : rx_tone_type(s);
  char buf[16];
  if (tx == ToneType::frequency) q.r_tone = format("%.1f", tv / 10.0);
  if (rx == ToneType::frequency) q.c_tone = format("%.1f", rv / 10.0);
  if (is_code(tx)) {
    // Padded to three digits: code 23 becomes 023.
    std::snprintf(buf, sizeof buf, "%03u", tv);
    q.code = buf;
  }
  if (is_code(rx)) {
    std::snprintf(buf, sizeof buf, "%03u", rv);
    q.rx_code = buf;
  }
  q.polarity[0] = tx == ToneType::inverted ? 'R' : 'N';
  q.polarity[1] = rx == ToneType::inverted ? 'R' : 'N';

  // Gives an empty text for a side without a tone, so a tone on receive alone reads "->Tone" and a
  // code on transmit alone "DTCS->".
  auto kind = [](ToneType t) -> std::string {
    if (t == ToneType::frequency) return "Tone";
    if (is_code(t)) return "DTCS";
    return "";
  };
  if (tx == ToneType::none && rx == ToneType::none) {
    q.tone_mode = "";
  } else if (tx == ToneType::frequency && rx == ToneType::none) {
    q.tone_mode = "Tone";
  } else if (tx == ToneType::frequency && rx == ToneType::frequency && tv == rv) {
    q.tone_mode = "TSQL";
  } else if (is_code(tx) && is_code(rx) && tv == rv) {
    // Polarity is not compared here: code 23 out and inverted 23 in is still DTCS, and
    // DtcsPolarity "NR" tells the sides apart.
    q.tone_mode = "DTCS";
  } else {
    // Takes every remaining pair, among them two unequal tones: 100.0 out and 131.8 in gives
    // "Tone->Tone".
    q.tone_mode = "Cross";
    q.cross_mode = kind(tx) + "->" + kind(rx);
  }
  return q;
}

std::string csv_row(const PersonalityRecord& r, const ListedChannel& c, int location) {
  const ChannelSlot& s = *c.slot;
  const double rx = side_mhz(s.rx_code, r, rx_6k25(s));
  const double tx = side_mhz(s.tx_code, r, tx_6k25(s));
  // Duplex: empty for simplex, + or - with the offset in MHz, "off" for receive only.
  std::string duplex, offset = "0.000000";
  // Tested before the frequencies are compared. A receive-only channel on 451.00625 has a transmit
  // side of 0 MHz and would otherwise get "-" and an offset of 451.006250.
  if (s.tx_code == 0) {
    duplex = "off";
  } else if (std::fabs(tx - rx) >= 0.0000005) {
    // Differences below half of the sixth decimal count as simplex, since they would print as an
    // offset of 0.000000. Transmit 453.25 with receive 458.25 gives "-" and 5.000000.
    duplex = tx > rx ? "+" : "-";
    offset = format("%.6f", std::fabs(tx - rx));
  }
  const SquelchColumns q = squelch_columns(s);

  const std::string comment = csv_comment(c);

  // These 21 values must stay in the order of CSV_COLUMNS; nothing but their position ties them to
  // the headings.
  const std::vector<std::string> fields = {
      std::to_string(location),
      std::string(field_text(s.name)),
      format("%.6f", rx),
      duplex,
      offset,
      q.tone_mode,
      q.r_tone,
      q.c_tone,
      q.code,
      q.polarity,
      q.rx_code,
      q.cross_mode,
      "FM",
      format("%.2f", step_khz(r, rx_6k25(s))),
      "",
      (s.tx_tone & TX_TONE_HI) ? "High" : "Low",
      comment,
      "",
      "",
      "",
      ""};
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += csv_field(fields[i]);
  }
  return line + "\r\n";
}

}  // namespace

std::string csv_comment(const ListedChannel& c) {
  const ChannelSlot& s = *c.slot;
  std::string comment;
  if (c.mode != 0) comment = "Mode " + std::to_string(c.mode) + " ";
  comment += "Ch " + std::to_string(c.channel) + " Cct " + std::to_string(s.cct);
  for (const ChannelOption& o : channel_options()) {
    // The word is compared as well as the mask, because an option in another word may use the same
    // bit.
    if (o.mask == TX_TONE_HI && o.word == SlotWord::tx_tone) continue;  // the Power column
    if (option_set(s, o)) comment += " " + std::string(o.column);
  }
  return comment;
}

std::string visible_text(std::string_view bytes) {
  std::string text;
  for (const char ch : bytes) {
    // Input is raw bytes, one per character. Text that is already UTF-8 would be converted twice:
    // C3h A9h would come out as two characters.
    const auto c = static_cast<unsigned char>(ch);
    if (is_control(c)) text += '?';
    else append_character(text, c);
  }
  return text;
}

std::vector<ListedChannel> listed_channels(const PersonalityRecord& r) {
  std::vector<ListedChannel> list;
  if (r.radio_type == RADIO_STANDARD) {
    // The limit is tested first, so at c = 65 the loop ends without reading a slot.
    for (int c = 1; c <= STANDARD_LISTED_CHANNELS && r.channels[c - 1].rx_code != 0; ++c)
      list.push_back({0, c, &r.channels[c - 1]});
    return list;
  }
  // Counts larger than the slot table are cut to its limits before they reach mode_slot.
  const int modes = std::min<int>(r.mode_count, MAX_MODES);
  const int per_mode = std::min<int>(r.channels_per_mode, MAX_CHANNELS_PER_MODE);
  for (int m = 1; m <= modes; ++m) {
    for (int c = 1; c <= per_mode; ++c) {
      if (mode_slot(r, m, c).rx_code != 0) list.push_back({m, c, &mode_slot(r, m, c)});
    }
  }
  return list;
}

std::string json_text(const PersonalityRecord& r, std::string_view path) {
  Json j;
  j.open("", '{');
  j.string("personality", path);

  j.open("radio_type", '{');
  j.number("code", r.radio_type);
  if (const char* name = type_name(r.radio_type)) j.string("name", name); else j.null("name");
  j.close('}');

  j.open("band", '{');
  j.number("code", r.band);
  if (const BandInfo* b = band_info(r.band)) {
    j.string("label", b->label);
    j.string("range", b->range);
    j.decimal("base_mhz", "%.4f", b->base_mhz);
  } else {
    j.null("label");
    j.null("range");
    j.null("base_mhz");
  }
  j.close('}');

  j.string("serial", text_of(r.serial));
  // The date decides for both members: without it the revision is null too, whatever its bytes
  // hold.
  if (r.programmed_date[0] != '\0') {
    j.string("programmed_date", text_of(r.programmed_date));
    j.string("software_revision", text_of(r.software_revision));
  } else {
    j.null("programmed_date");
    j.null("software_revision");
  }
  j.open("radio_text", '[');
  for (const auto& line : r.radio_text) j.string("", text_of(line));
  j.close(']');

  // The field table gives byte offsets into the record as it lies in memory.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  // Going by section first puts the fields of a section into one object even if their table rows
  // are not adjacent.
  for (const std::string_view section : record_sections()) {
    j.open(section, '{');
    for (const RecordField& f : record_fields()) {
      if (f.section == section) field(j, bytes, f);
    }
    j.close('}');
  }

  j.open("channels", '[');
  for (const ListedChannel& c : listed_channels(r)) channel(j, r, c);
  j.close(']');

  j.close('}');
  j.text() += '\n';
  // text() returns a reference to a member, so without the move the whole document would be
  // copied.
  return std::move(j.text());
}

const std::vector<std::string_view>& csv_columns() { return CSV_COLUMNS; }

std::string csv_text(const PersonalityRecord& r) {
  std::string out;
  for (std::size_t i = 0; i < CSV_COLUMNS.size(); ++i) {
    if (i) out += ',';
    out += CSV_COLUMNS[i];
  }
  out += "\r\n";
  int location = 1;
  // Location counts rows from 1 and runs on across modes; it is not the channel number.
  for (const ListedChannel& c : listed_channels(r)) out += csv_row(r, c, location++);
  return out;
}
