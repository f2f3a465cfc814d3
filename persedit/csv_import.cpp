/*
 * Replaces the channel list of one mode, or the single list of a Standard radio, with the rows of
 * a CSV text. import_csv works on a copy of the record and hands it back only when no reason was
 * collected, so the record changes completely or not at all. split_csv cuts the text into rows;
 * run maps the header to columns and passes each row to channel, which fills a copy of the slot.
 * The cell helpers read the row that row_ points at and report through error, so one import can
 * list the problems of many rows.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "common/text.h"
#include "image/layout.h"
#include "image/tables.h"
#include "persedit/import.h"
#include "persedit/values.h"

namespace {

// line is where the record starts. A quoted field may hold line ends, so the next record can begin
// several lines further down.
struct Row {
  int line = 0;
  std::vector<std::string> fields;
};

// Records of an RFC 4180 text: fields separated by commas, quoted where they hold commas,
// quotes or line ends; CRLF or LF line ends; a byte-order mark before the first. Empty
// lines are left out.
bool split_csv(std::string_view s, std::vector<Row>& rows, std::string& error, int& error_line) {
  // Left in place, the mark would become part of the first column's name and that column would not
  // be recognised.
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  std::size_t at = 0;
  int line = 1;
  while (at < s.size()) {
    Row row;
    row.line = line;
    std::string field;
    bool quoted_field = false;
    for (;;) {
      // A quote opens a quoted field only as its first character. After other text, even a space,
      // it reaches the error below.
      if (at < s.size() && s[at] == '"' && field.empty() && !quoted_field) {
        quoted_field = true;
        ++at;
        for (;;) {
          if (at >= s.size()) {
            error = "a quoted field is not closed";
            // Reports the record's first line, because the search for the closing quote has by now
            // run to the end of the text.
            error_line = row.line;
            return false;
          }
          if (s[at] == '"') {
            // Two quotes inside a quoted field stand for one: "a""b" gives a"b.
            if (at + 1 < s.size() && s[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          // Line ends inside quotes are counted too, so that later rows report their true line.
          if (s[at] == '\n') ++line;
          field += s[at++];
        }
        // After the closing quote only a comma, a line end or the end of the text may follow; the
        // next pass of the loop then stores the field.
        if (at < s.size() && s[at] != ',' && s[at] != '\n' && s[at] != '\r') {
          error = "text after a quoted field";
          error_line = line;
          return false;
        }
        continue;
      }
      // The end of the text closes a field like a line end does, so a last line without one is
      // still read. A trailing comma yields one more, empty field: "a," has two.
      if (at >= s.size() || s[at] == ',' || s[at] == '\n' || s[at] == '\r') {
        row.fields.push_back(std::move(field));
        field.clear();
        quoted_field = false;
        if (at < s.size() && s[at] == ',') {
          ++at;
          continue;
        }
        // CR, LF and CRLF each count as one line end.
        if (at < s.size() && s[at] == '\r') ++at;
        if (at < s.size() && s[at] == '\n') ++at;
        ++line;
        break;
      }
      if (s[at] == '"') {
        error = "a quote inside a field that is not quoted";
        error_line = line;
        return false;
      }
      field += s[at++];
    }
    // A blank line arrives as one empty field. A line of commas alone has several fields and is
    // kept as a row.
    const bool empty = row.fields.size() == 1 && row.fields[0].empty();
    if (!empty) rows.push_back(std::move(row));
  }
  return true;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Changes A to Z only, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// The columns a channel is read from; any other column is left alone.
constexpr std::string_view COLUMNS[] = {"Location", "Name", "Frequency", "Duplex", "Offset",
                                        "Tone", "rToneFreq", "cToneFreq", "DtcsCode",
                                        "DtcsPolarity", "RxDtcsCode", "CrossMode", "Mode",
                                        "Power", "Comment"};

// Used for a single import: columns_ and out_ fill up during run, and run moves out_ to the
// caller. It changes the record it is given even when it reports errors, so the caller has to pass
// a copy.
class CsvImporter {
 public:
  CsvImporter(PersonalityRecord& r, int mode) : r_(r), mode_(mode) {}

  Reasons run(std::string_view text) {
    std::vector<Row> rows;
    std::string error;
    int error_line = 0;
    // A syntax error ends the import at once, since the division into rows can't be relied on
    // after it.
    if (!split_csv(text, rows, error, error_line)) return {text_printf("line %d: %s", error_line, error.c_str())};
    if (rows.empty()) return {"line 1: no header line"};
    const Row& header = rows.front();
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
      const std::string name = trimmed(header.fields[i]);
      for (const std::string_view known : COLUMNS) {
        // Header names match without regard to case or surrounding blanks, but are stored in the
        // spelling of COLUMNS, which the lookups use: " frequency " is found as Frequency.
        if (lower(name) != lower(std::string(known))) continue;
        if (columns_.contains(std::string(known))) {
          out_.push_back(text_printf("line %d: column %s is named twice", header.line, name.c_str()));
        }
        columns_[std::string(known)] = i;
      }
    }
    if (!columns_.contains("Frequency")) out_.push_back(text_printf("line %d: no Frequency column", header.line));
    // Header problems end the import before any row is read; otherwise rows would be judged by a
    // wrong column map.
    if (!out_.empty()) return std::move(out_);

    const bool standard = r_.radio_type == RADIO_STANDARD;
    // capacity is how many rows are accepted, room how many slots belong to the list. A mode owns
    // MAX_CHANNELS_PER_MODE slots even when it uses fewer, so mode 2 starts at slot
    // MAX_CHANNELS_PER_MODE and the clearing below covers its unused slots too.
    const int capacity = standard ? static_cast<int>(MAX_STANDARD_BLOCKS) : r_.channels_per_mode;
    const int first = standard ? 0 : (mode_ - 1) * MAX_CHANNELS_PER_MODE;
    const int room = standard ? SLOT_COUNT : MAX_CHANNELS_PER_MODE;
    int n = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const Row& row = rows[i];
      // cell indexes a row by the header's positions, so a row of another length must not reach
      // it. Such a row takes no slot, and the rows after it are still checked.
      if (row.fields.size() != header.fields.size()) {
        out_.push_back(text_printf("line %d: %zu fields, the header has %zu", row.line, row.fields.size(),
                                   header.fields.size()));
        continue;
      }
      if (n >= capacity) {
        const std::string where = standard ? std::string("the Standard list") : text_printf("mode %d", mode_);
        out_.push_back(text_printf("line %d: row %d is more than the %d channels of %s", row.line, n + 1,
                                   capacity, where.c_str()));
        break;
      }
      // Has to be set before channel runs, as cell and error both read through it.
      row_ = &row;
      channel(r_.channels[first + n]);
      ++n;
    }
    // The rows are the whole list: the channels after them are cleared.
    for (int k = n; k < room; ++k) r_.channels[first + k] = ChannelSlot{};
    return std::move(out_);
  }

 private:
  void error(std::string_view column, const std::string& message) {
    // Stops collecting cell messages at 50. From then on channel can't see a new error by the size
    // of out_, but import_csv discards the copy anyway because out_ is not empty.
    if (out_.size() >= 50) return;
    out_.push_back(text_printf("line %d, column %.*s: %s", row_->line, static_cast<int>(column.size()),
                               column.data(), message.c_str()));
  }
  bool has(std::string_view column) const { return columns_.contains(std::string(column)); }
  // A missing column and an empty cell both give an empty string; callers for which the difference
  // matters ask has first.
  std::string cell(std::string_view column) const {
    const auto it = columns_.find(std::string(column));
    return it == columns_.end() ? std::string() : trimmed(row_->fields[it->second]);
  }
  // A cell the row needs: missing from the header or empty is an error.
  std::optional<std::string> needed(std::string_view column, std::string_view why) {
    if (!has(column)) {
      error(column, text_printf("%.*s needs it, and the header has no such column",
                                static_cast<int>(why.size()), why.data()));
      return std::nullopt;
    }
    std::string v = cell(column);
    if (v.empty()) {
      error(column, text_printf("empty, and %.*s needs it", static_cast<int>(why.size()), why.data()));
      return std::nullopt;
    }
    return v;
  }

  std::optional<double> megahertz(std::string_view column, const std::string& v) {
    const std::optional<double> mhz = decimal_number(v);
    if (!mhz || *mhz <= 0.0) {
      error(column, "\"" + v + "\" is not a frequency in MHz");
      return std::nullopt;
    }
    return mhz;
  }

  // A frequency of one side onto the slot; false when it is not on the band's step.
  bool frequency(std::string_view column, const std::string& shown, double mhz, ChannelSlot& s, bool tx) {
    // A code of 0 means the frequency does not fit the band's steps, and problem then says why.
    const FrequencyOnStep on = frequency_on_step(mhz, r_.band, std::nullopt);
    if (on.code == 0) {
      error(column, shown + " " + on.problem);
      return false;
    }
    (tx ? s.tx_code : s.rx_code) = static_cast<std::uint16_t>(on.code);
    const std::uint8_t bit = tx ? SLOT_TX_6K25 : SLOT_RX_6K25;
    // The bit is cleared as well as set, because the slot starts as a copy of the old channel and
    // may still carry it. On the 800 band the flags stay as they are.
    if (r_.band != BAND_800) {
      s.slot_flags = static_cast<std::uint8_t>(on.step_6k25 ? s.slot_flags | bit : s.slot_flags & ~bit);
    }
    return true;
  }

  // The default value means no tone and is a valid result; the functions below return nullopt when
  // the cell is in error.
  struct Tone {
    ToneType type = ToneType::none;
    unsigned value = 0;
  };

  std::optional<Tone> tone_frequency(std::string_view column, std::string_view why) {
    const auto v = needed(column, why);
    if (!v) return std::nullopt;
    const std::optional<double> hz = decimal_number(*v);
    // Tones are held in tenths of a hertz: 88.5 becomes 885. The range test that follows keeps the
    // value within TONE_VALUE_MASK.
    const std::optional<long long> t = hz ? tenths_of(*hz) : std::nullopt;
    if (!t || *t <= 0 || *t > TONE_VALUE_MASK) {
      error(column, "\"" + *v + "\" is not a tone frequency in Hz with at most one decimal");
      return std::nullopt;
    }
    if (const std::string why_not = tone_problem(static_cast<unsigned>(*t), programming_layout(r_.radio_type, 0));
        !why_not.empty()) {
      error(column, *v + " " + why_not);
      return std::nullopt;
    }
    return Tone{ToneType::frequency, static_cast<unsigned>(*t)};
  }

  std::optional<Tone> digital_code(std::string_view column, std::string_view why, bool tx) {
    const auto v = needed(column, why);
    if (!v) return std::nullopt;
    const std::optional<long long> code = whole_number(*v);
    // The code is handled as the decimal number its digits show, so 777 is the upper limit, and a
    // number within it must still have a word in the code table.
    if (!code || *code < 0 || *code > 777 || word_for_code(static_cast<int>(*code), false) == 0) {
      error(column, "\"" + *v + "\" is not a digital code of the code table");
      return std::nullopt;
    }
    // DtcsPolarity: N normal or R reversed, transmit side first.
    const std::string polarity = has("DtcsPolarity") ? cell("DtcsPolarity") : std::string("NN");
    // Without the column both sides are normal, but a column that is present must hold two
    // capitals: an empty cell is an error.
    const bool valid = polarity.size() == 2 && (polarity[0] == 'N' || polarity[0] == 'R') &&
                       (polarity[1] == 'N' || polarity[1] == 'R');
    if (!valid) {
      error("DtcsPolarity", "\"" + polarity + "\" is not NN, NR, RN or RR");
      return std::nullopt;
    }
    // With NR the transmit side is normal and the receive side inverted.
    const bool reversed = polarity[tx ? 0 : 1] == 'R';
    return Tone{reversed ? ToneType::inverted : ToneType::digital, static_cast<unsigned>(*code)};
  }

  // Tone, CrossMode and the tone and code columns: what each side of the channel carries.
  bool squelch(ChannelSlot& s) {
    const std::string mode = cell("Tone");
    // Both sides start as no tone, so an empty Tone cell, or no Tone column, removes the tones the
    // slot had.
    std::optional<Tone> tx = Tone{}, rx = Tone{};
    if (mode.empty()) {
    } else if (mode == "Tone") {
      tx = tone_frequency("rToneFreq", "Tone");
    } else if (mode == "TSQL") {
      tx = rx = tone_frequency("cToneFreq", "TSQL");
    } else if (mode == "DTCS") {
      // Both sides take the same code but may differ in polarity, hence the two calls.
      tx = digital_code("DtcsCode", "DTCS", true);
      rx = digital_code("DtcsCode", "DTCS", false);
    } else if (mode == "Cross") {
      const auto cross = needed("CrossMode", "Cross");
      if (!cross) return false;
      const auto arrow = cross->find("->");
      // Tone->DTCS splits into Tone for transmit and DTCS for receive; ->DTCS leaves transmit
      // without a tone.
      const std::string a = arrow == std::string::npos ? "" : cross->substr(0, arrow);
      const std::string b = arrow == std::string::npos ? "" : cross->substr(arrow + 2);
      auto side = [&](const std::string& kind, bool is_tx) -> std::optional<Tone> {
        if (kind.empty()) return Tone{};
        if (kind == "Tone") return tone_frequency(is_tx ? "rToneFreq" : "cToneFreq", *cross);
        if (kind == "DTCS") return digital_code(is_tx ? "DtcsCode" : "RxDtcsCode", *cross, is_tx);
        return std::nullopt;
      };
      // Tested before side is called, so that an unknown kind gives one message about CrossMode. A
      // bare arrow with nothing on either side is refused.
      const bool known = arrow != std::string::npos && (a.empty() || a == "Tone" || a == "DTCS") &&
                         (b.empty() || b == "Tone" || b == "DTCS") && !(a.empty() && b.empty());
      if (!known) {
        error("CrossMode", "\"" + *cross + "\" has no equivalent on this radio");
        return false;
      }
      tx = side(a, true);
      rx = side(b, false);
    } else {
      error("Tone", "\"" + mode + "\" has no equivalent on this radio (none, Tone, TSQL, DTCS or Cross)");
      return false;
    }
    // Both sides must be good before either is stored, so the slot never gets just one of them.
    if (!tx || !rx) return false;
    set_side_tone(s, true, tx->type, tx->value);
    set_side_tone(s, false, rx->type, rx->value);
    return true;
  }

  void channel(ChannelSlot& s) {
    // Remembers how many errors there were, so that the end of the function can tell whether this
    // row added any.
    const std::size_t before = out_.size();
    ChannelSlot c = s;  // what the CSV does not describe stays as the base has it
    const std::string f = cell("Frequency");
    const std::optional<double> rx = megahertz("Frequency", f);
    // The result is not needed here, as a failure is already in out_. The remaining cells are
    // still checked, so one import shows the row's other errors too.
    if (rx) frequency("Frequency", f, *rx, c, false);

    const std::string duplex = has("Duplex") ? lower(cell("Duplex")) : std::string();
    if (rx) {
      if (duplex.empty()) {
        frequency("Frequency", f, *rx, c, true);
      } else if (duplex == "off") {
        // Transmit code 0 leaves the channel receive only.
        c.tx_code = 0;
      } else if (duplex == "+" || duplex == "-" || duplex == "split") {
        if (const auto offset = needed("Offset", "Duplex " + duplex)) {
          const std::optional<double> o = decimal_number(*offset);
          if (!o || *o < 0.0) {
            error("Offset", "\"" + *offset + "\" is not a frequency in MHz");
          } else {
            // With split the Offset cell is the transmit frequency itself, otherwise a distance:
            // 146.94 with - and 0.6 transmits on 146.34. The message shows the computed frequency
            // because the cell alone would not explain the problem.
            const double tx = duplex == "split" ? *o : duplex == "+" ? *rx + *o : *rx - *o;
            frequency("Offset", text_printf("%s (transmit %.6f MHz)", offset->c_str(), tx), tx, c, true);
          }
        }
      } else {
        error("Duplex", "\"" + cell("Duplex") + "\" is not empty, +, -, split or off");
      }
    }
    squelch(c);

    if (has("Mode")) {
      const std::string m = cell("Mode");
      // Mode is only checked and changes nothing in the slot. Unlike Duplex and Power it is
      // compared with its case.
      if (!m.empty() && m != "FM" && m != "NFM" && m != "Auto") {
        error("Mode", "\"" + m + "\": the radio receives and transmits FM only");
      }
    }
    if (has("Power")) {
      const std::string p = lower(cell("Power"));
      // Only the TX_TONE_HI bit changes, since tx_tone also carries the tone. An empty cell keeps
      // the old setting.
      if (p == "high" || p == "hi") c.tx_tone = static_cast<std::uint16_t>(c.tx_tone | TX_TONE_HI);
      else if (p == "low" || p == "lo") c.tx_tone = static_cast<std::uint16_t>(c.tx_tone & ~TX_TONE_HI);
      else if (!p.empty()) error("Power", "\"" + cell("Power") + "\" is not High or Low");
    }
    if (has("Name")) {
      // The radio shows capitals only; a name in small letters is taken in capitals.
      std::string name = cell("Name");
      for (char& ch : name) ch = ascii_upper(ch);
      // name_problem comes before the copy below, which does not check the length itself.
      if (const std::string why = name_problem(name); !why.empty()) {
        error("Name", why);
      } else if (name != field_text(c.name)) {
        // Clears the whole field first, or the end of a longer old name would remain behind a
        // shorter new one.
        std::fill(std::begin(c.name), std::end(c.name), '\0');
        std::copy(name.begin(), name.end(), c.name);
      }
    }
    // persprint's Comment carries the channel's Cct value ("Mode 2 Ch 1 Cct 126").
    if (has("Comment")) {
      const std::string comment = cell("Comment");
      // Takes the last "Cct " of the comment, so earlier text may contain the same letters. A
      // value that is no number from 0 to 255 is ignored without an error, because comments are
      // free text.
      if (const auto at = comment.rfind("Cct "); at != std::string::npos) {
        if (const auto cct = whole_number(comment.substr(at + 4)); cct && *cct >= 0 && *cct <= 255) {
          c.cct = static_cast<std::uint8_t>(*cct);
        }
      }
    }
    // A row with an error leaves its slot as it was.
    if (out_.size() == before) s = c;
  }

  PersonalityRecord& r_;
  int mode_;
  // From a name in COLUMNS to the field's position in the row.
  std::map<std::string, std::size_t> columns_;
  const Row* row_ = nullptr;
  Reasons out_;
};

}  // namespace

// Mode is checked here because run computes the first slot from it; for a Standard radio it is
// ignored.
Reasons import_csv(std::string_view text, PersonalityRecord& record, int mode) {
  if (record.radio_type != RADIO_STANDARD && (mode < 1 || mode > MAX_MODES || mode > record.mode_count)) {
    return {text_printf("mode %d: the personality has %u modes", mode, static_cast<unsigned>(record.mode_count))};
  }
  PersonalityRecord work = record;
  Reasons reasons = CsvImporter(work, mode).run(text);
  // Copied back only without a single reason: one bad cell rejects the whole import.
  if (reasons.empty()) record = work;
  return reasons;
}
