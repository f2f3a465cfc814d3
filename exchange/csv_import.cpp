/*
 * Turns a CSV table of channels into changes of a personality. import_csv works on a copy;
 * split_csv cuts the text into rows, the header gives the positions of the known columns, and run
 * finds a slot for a row and has channel build it. Problems go to one shared list and the reading
 * goes on where it can, so one import shows many of them; a single entry makes import_csv drop the
 * copy. What a row inherits comes from the personality as it was before the import, not from
 * earlier rows.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "common/text.h"
#include "exchange/export.h"
#include "exchange/fields.h"
#include "image/layout.h"
#include "image/tables.h"
#include "exchange/import.h"
#include "exchange/values.h"

namespace {

// A record of the CSV with the line it begins on, which differs from the row's number when quoted
// fields hold line ends or lines are empty.
struct Row {
  int line = 0;
  std::vector<std::string> fields;
};

// Records of an RFC 4180 text: fields separated by commas, quoted where they hold commas,
// quotes or line ends; CRLF or LF line ends; a byte-order mark before the first. Empty
// lines are left out.
bool split_csv(std::string_view s, std::vector<Row>& rows, std::string& error, int& error_line) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  std::size_t at = 0;
  int line = 1;
  while (at < s.size()) {
    Row row;
    row.line = line;
    std::string field;
    bool quoted_field = false;
    for (;;) {
      if (at < s.size() && s[at] == '"' && field.empty() && !quoted_field) {
        quoted_field = true;
        ++at;
        for (;;) {
          if (at >= s.size()) {
            error = "a quoted field is not closed";
            // Reported at the row's start, because line has by now run on to the end of the text.
            error_line = row.line;
            return false;
          }
          if (s[at] == '"') {
            // A doubled quote inside a quoted field stands for one: "5"" whip" gives 5" whip.
            if (at + 1 < s.size() && s[at + 1] == '"') {
              field += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          if (s[at] == '\n') ++line;
          field += s[at++];
        }
        if (at < s.size() && s[at] != ',' && s[at] != '\n' && s[at] != '\r') {
          error = "text after a quoted field";
          error_line = line;
          return false;
        }
        continue;
      }
      if (at >= s.size() || s[at] == ',' || s[at] == '\n' || s[at] == '\r') {
        // Reached also at the end of the text, so "a," gives two fields, the second empty, and the
        // last row needs no line end.
        row.fields.push_back(std::move(field));
        field.clear();
        quoted_field = false;
        if (at < s.size() && s[at] == ',') {
          ++at;
          continue;
        }
        // CRLF, LF and a lone CR each end a row and count as one line.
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
    // A row left out here was still counted in line, so later rows keep their right numbers. A row
    // such as ",," has three fields and is kept.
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

std::string lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// The columns a channel is read from; any other column is left alone.
constexpr std::string_view COLUMNS[] = {"Location", "Name", "Frequency", "Duplex", "Offset",
                                        "Tone", "rToneFreq", "cToneFreq", "DtcsCode",
                                        "DtcsPolarity", "RxDtcsCode", "CrossMode", "Mode",
                                        "Power", "Comment"};

// Where persprint's Comment says a row lies: "Mode 2 Ch 5 ...".
struct Place {
  int mode = 0, channel = 0;
};

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && s[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < s.size() && s[at] != ' ') ++at;
    if (at > start) out.emplace_back(s.substr(start, at - start));
  }
  return out;
}

std::optional<Place> comment_place(std::string_view comment) {
  const std::vector<std::string> w = words(comment);
  // Four words are needed from i on. The numbers are held to 1 to 255 here; whether the
  // personality has that mode and channel is for run to check. A Comment without such words has no
  // place, which is no error.
  for (std::size_t i = 0; i + 3 < w.size(); ++i) {
    if (w[i] != "Mode" || w[i + 2] != "Ch") continue;
    const auto m = whole_number(w[i + 1]), c = whole_number(w[i + 3]);
    if (m && c && *m >= 1 && *m <= 255 && *c >= 1 && *c <= 255) {
      return Place{static_cast<int>(*m), static_cast<int>(*c)};
    }
  }
  return std::nullopt;
}

// A code gives a frequency only together with its step flag, so frequencies are compared instead
// of codes. The transmit side is not compared, and a slot whose rx_code is 0 matches nothing, not
// even another such slot.
bool same_channel(const ChannelSlot& a, const ChannelSlot& b, int band) {
  return a.rx_code != 0 && b.rx_code != 0 &&
         frequency_mhz(a.rx_code, band, a.slot_flags & SLOT_RX_6K25) ==
             frequency_mhz(b.rx_code, band, b.slot_flags & SLOT_RX_6K25) &&
         field_text(a.name) == field_text(b.name);
}

// The Cct value most of the base's channels with a transmit tone carry (the lower one of a
// tie), or nullopt when it has none.
std::optional<int> usual_tone_cct(const PersonalityRecord& base) {
  std::array<int, 256> count{};
  for (const ListedChannel& c : listed_channels(base)) {
    if (tx_tone_type(*c.slot) != ToneType::none) ++count[c.slot->cct];
  }
  // max_element returns the first of equal counts, which is the lower value: with 90 and 126 used
  // three times each, 90 is chosen.
  const auto most = std::max_element(count.begin(), count.end());
  if (*most == 0) return std::nullopt;
  return static_cast<int>(most - count.begin());
}

// Does one import: run moves the collected reasons out and leaves columns_ filled, so an object
// serves once. It writes into the given record slot by slot, even when other rows fail, so the
// caller has to pass a copy it can drop. The rules are held by reference and must outlive the
// object.
class CsvImporter {
 public:
  CsvImporter(PersonalityRecord& r, std::optional<int> mode, const ImportRules& rules)
      : r_(r), base_(r), mode_(mode), rules_(rules) {}

  Reasons run(std::string_view text, std::vector<std::string>* notes) {
    std::vector<Row> rows;
    std::string broken;
    int error_line = 0;
    if (!split_csv(text, rows, broken, error_line)) return {text_printf("line %d: %s", error_line, broken.c_str())};
    if (rows.empty()) return {"line 1: no header line"};
    const Row& header = rows.front();
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
      const std::string name = trimmed(header.fields[i]);
      for (const std::string_view known : COLUMNS) {
        // Names match whatever their case, and the map keeps the spelling of COLUMNS, which the
        // lookups by name rely on.
        if (lower(name) != lower(std::string(known))) continue;
        if (columns_.contains(std::string(known))) {
          out_.push_back(visible_file_name(text_printf("line %d: column %s is named twice", header.line, name.c_str())));
        }
        columns_[std::string(known)] = i;
      }
    }
    if (!columns_.contains("Frequency")) out_.push_back(text_printf("line %d: no Frequency column", header.line));
    // Without a usable header the cells cannot be found, so the rows are not read.
    if (!out_.empty()) return std::move(out_);

    const bool standard = r_.radio_type == RADIO_STANDARD;
    // A Standard personality is one list; treated as mode 1, it makes the slot formula below start
    // at 0.
    const int sequential_mode = standard ? 1 : mode_.value_or(1);
    // A mode's channels lie within its 48 slots, whatever a damaged base says.
    const int capacity = standard ? static_cast<int>(MAX_STANDARD_BLOCKS)
                                  : std::min<int>(r_.channels_per_mode, MAX_CHANNELS_PER_MODE);
    std::map<int, int> given;   // slot -> line of the row that gives it
    std::set<int> filled{sequential_mode};  // modes the rows replace
    bool any_placed = false, any_sequential = false;
    // The places the Comments name, so that a row without one takes the next channel no
    // other row names.
    std::set<int> named;
    for (std::size_t i = 1; i < rows.size() && !standard; ++i) {
      row_ = &rows[i];
      // A column's index may lie beyond the fields of a row with another field count, so cell must
      // not be asked for it. The second loop reports such a row.
      if (rows[i].fields.size() != header.fields.size()) continue;
      if (const std::optional<Place> p = comment_place(cell("Comment")); p && p->mode == sequential_mode) named.insert(p->channel - 1);
    }
    // Counted from 0. If the first row has no place and the second says "Mode 1 Ch 1", named holds
    // 0 when the rows go into mode 1, so the first row moves on to n = 1 and becomes channel 2.
    int n = 0;  // the next channel of the rows without a place
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const Row& row = rows[i];
      row_ = &row;
      if (row.fields.size() != header.fields.size()) {
        add(text_printf("line %d: %zu fields, the header has %zu", row.line, row.fields.size(),
                        header.fields.size()));
        continue;
      }
      const std::optional<Place> place = standard ? std::nullopt : comment_place(cell("Comment"));
      int slot = -1;
      if (place) {
        any_placed = true;
        if (mode_ && place->mode != *mode_) {
          error("Comment", text_printf("the row is for channel %d of mode %d, and the rows go into mode %d",
                                       place->channel, place->mode, *mode_));
          continue;
        }
        // The personality's own counts are capped by the limits of the slot array, here and for
        // the channel below, so that a count too high in the record cannot lead to a slot outside
        // it.
        if (place->mode > std::min<int>(r_.mode_count, MAX_MODES)) {
          error("Comment", text_printf("mode %d: the personality has %u modes", place->mode,
                                       static_cast<unsigned>(r_.mode_count)));
          continue;
        }
        if (place->channel > std::min<int>(r_.channels_per_mode, MAX_CHANNELS_PER_MODE)) {
          error("Comment", text_printf("channel %d: mode %d has %u channels", place->channel, place->mode,
                                       static_cast<unsigned>(r_.channels_per_mode)));
          continue;
        }
        // Mode 2 Ch 5 gives 1 * 48 + 4 = slot 52; where() turns the number back.
        slot = (place->mode - 1) * MAX_CHANNELS_PER_MODE + place->channel - 1;
        filled.insert(place->mode);
      } else {
        any_sequential = true;
        while (named.contains(n)) ++n;
        if (n >= capacity) {
          const std::string where = standard ? std::string("the Standard list") : text_printf("mode %d", sequential_mode);
          add(text_printf("line %d: row %d is more than the %d channels of %s", row.line, static_cast<int>(i),
                          capacity, where.c_str()));
          // A reason is recorded, so the import has failed already and the remaining rows are not
          // read.
          break;
        }
        slot = (sequential_mode - 1) * MAX_CHANNELS_PER_MODE + n++;
      }
      // emplace leaves an existing entry alone, so it->second is the line of the first row for
      // this slot. Two Comments that name the same place lead here; rows without a place pass over
      // the named ones.
      if (const auto [it, fresh] = given.emplace(slot, row.line); !fresh) {
        add(text_printf("line %d: %s is given twice (also line %d)", row.line, where(slot).c_str(), it->second));
        continue;
      }
      channel(slot);
    }
    if (any_placed && !any_sequential && !mode_) filled.erase(sequential_mode);
    if (rows.size() == 1) filled = {sequential_mode};  // no rows: the mode is emptied
    // The rows are the whole of each mode they fill: its channels no row gives are cleared.
    const int room = standard ? SLOT_COUNT : MAX_CHANNELS_PER_MODE;
    for (const int m : filled) {
      for (int k = 0; k < room; ++k) {
        const int slot = (m - 1) * MAX_CHANNELS_PER_MODE + k;
        if (!given.contains(slot) && r_.channels[slot].rx_code != 0) r_.channels[slot] = ChannelSlot{};
      }
    }
    if (notes != nullptr && chosen_levels_ > 0) {
      const std::optional<int> usual = usual_tone_cct(base_);
      notes->push_back(text_printf(
          "%d new tone channel%s without a Cct in the Comment got tone level Cct %d, %s", chosen_levels_,
          chosen_levels_ == 1 ? "" : "s", chosen_cct(),
          usual ? "the one most of the base's tone channels have" : "the default (the base has no tone channel)"));
    }
    return std::move(out_);
  }

 private:
  // One line per reason, never the same twice, with no byte of the file that could act on
  // the terminal.
  void add(const std::string& line) {
    // Further reasons are dropped; the import has failed by then anyway.
    if (out_.size() >= 50) return;
    std::string shown = visible_file_name(line);
    // One fault can be found twice in a row: with Duplex empty, a Frequency that is off the step
    // is refused for receive and again for transmit, in the same words.
    if (std::find(out_.begin(), out_.end(), shown) == out_.end()) out_.push_back(std::move(shown));
  }
  void error(std::string_view column, const std::string& message) {
    add(text_printf("line %d, column %.*s: %s", row_->line, static_cast<int>(column.size()), column.data(),
                    message.c_str()));
  }
  std::string where(int slot) const {
    if (r_.radio_type == RADIO_STANDARD) return text_printf("channel %d", slot + 1);
    return text_printf("channel %d of mode %d", slot % MAX_CHANNELS_PER_MODE + 1, slot / MAX_CHANNELS_PER_MODE + 1);
  }
  int chosen_cct() const { return usual_tone_cct(base_).value_or(DEFAULT_TONE_CCT); }
  bool has(std::string_view column) const { return columns_.contains(std::string(column)); }
  std::string cell(std::string_view column) const {
    const auto it = columns_.find(std::string(column));
    // A missing column reads as an empty cell; callers that must tell the two apart ask has. The
    // index holds because run has refused rows whose field count differs from the header's.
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
    const FrequencyOnStep on = frequency_on_step(mhz, r_.band, std::nullopt);
    if (on.code == 0) {
      error(column, shown + " " + on.problem);
      return false;
    }
    // A frequency the row brings in lies in the band; the one the base has there is kept.
    const ChannelSlot& was = base_.channels[slot_];
    const std::uint16_t was_code = tx ? was.tx_code : was.rx_code;
    const bool was_6k25 = (was.slot_flags & (tx ? SLOT_TX_6K25 : SLOT_RX_6K25)) != 0;
    const bool kept = was.rx_code != 0 && was_code != 0 && frequency_mhz(was_code, r_.band, was_6k25) ==
                                                               frequency_mhz(on.code, r_.band, on.step_6k25);
    if (!rules_.allow_out_of_band && !kept) {
      if (const std::string why = out_of_band(frequency_mhz(on.code, r_.band, on.step_6k25), r_.band); !why.empty()) {
        error(column, why + std::string(OUT_OF_BAND_HINT));
        return false;
      }
    }
    (tx ? s.tx_code : s.rx_code) = static_cast<std::uint16_t>(on.code);
    const std::uint8_t bit = tx ? SLOT_TX_6K25 : SLOT_RX_6K25;
    // Sets or clears only this side's bit, as the two sides can be on different steps. On BAND_800
    // the flags stay as they are.
    if (r_.band != BAND_800) {
      s.slot_flags = static_cast<std::uint8_t>(on.step_6k25 ? s.slot_flags | bit : s.slot_flags & ~bit);
    }
    return true;
  }

  // What one side of a channel carries. For a frequency, value is in tenths of a hertz, 885 for
  // 88.5 Hz; for a digital code it is the code's digits read as a decimal number, up to 777. The
  // default is no tone.
  struct Tone {
    ToneType type = ToneType::none;
    unsigned value = 0;
  };

  // Returns nullopt for a problem it has already reported, never for a side without a tone, which
  // is Tone{}.
  std::optional<Tone> tone_frequency(std::string_view column, std::string_view why) {
    const auto v = needed(column, why);
    if (!v) return std::nullopt;
    const std::optional<double> hz = decimal_number(*v);
    const std::optional<long long> t = hz ? tenths_of(*hz) : std::nullopt;
    if (!t || *t <= 0) {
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
    if (!code || *code < 0 || *code > 777 || word_for_code(static_cast<int>(*code), false) == 0) {
      error(column, "\"" + *v + "\" is not a digital code of the code table");
      return std::nullopt;
    }
    // DtcsPolarity: N normal or R reversed, transmit side first.
    const std::string polarity = has("DtcsPolarity") ? cell("DtcsPolarity") : std::string("NN");
    // Without the column both sides are normal; with it, an empty cell is refused like any other
    // wrong value. "RN" reverses transmit and leaves receive normal.
    const bool valid = polarity.size() == 2 && (polarity[0] == 'N' || polarity[0] == 'R') &&
                       (polarity[1] == 'N' || polarity[1] == 'R');
    if (!valid) {
      error("DtcsPolarity", "\"" + polarity + "\" is not NN, NR, RN or RR");
      return std::nullopt;
    }
    const bool reversed = polarity[tx ? 0 : 1] == 'R';
    return Tone{reversed ? ToneType::inverted : ToneType::digital, static_cast<unsigned>(*code)};
  }

  // Tone, CrossMode and the tone and code columns: what each side of the channel carries.
  bool squelch(ChannelSlot& s) {
    const std::string mode = cell("Tone");
    // Here Tone{} is a side without a tone and nullopt a side in error. The empty branch for an
    // empty cell thus leaves both sides at no tone.
    std::optional<Tone> tx = Tone{}, rx = Tone{};
    if (mode.empty()) {
    } else if (mode == "Tone") {
      tx = tone_frequency("rToneFreq", "Tone");
    } else if (mode == "TSQL") {
      tx = rx = tone_frequency("cToneFreq", "TSQL");
    } else if (mode == "DTCS") {
      tx = digital_code("DtcsCode", "DTCS", true);
      rx = digital_code("DtcsCode", "DTCS", false);
    } else if (mode == "Cross") {
      const auto cross = needed("CrossMode", "Cross");
      if (!cross) return false;
      // "DTCS->Tone" gives a = "DTCS" for transmit and b = "Tone" for receive; "->Tone" leaves a
      // empty, so transmit has no tone. An arrow with nothing on either side is refused.
      const auto arrow = cross->find("->");
      const std::string a = arrow == std::string::npos ? "" : cross->substr(0, arrow);
      const std::string b = arrow == std::string::npos ? "" : cross->substr(arrow + 2);
      auto side = [&](const std::string& kind, bool is_tx) -> std::optional<Tone> {
        if (kind.empty()) return Tone{};
        if (kind == "Tone") return tone_frequency(is_tx ? "rToneFreq" : "cToneFreq", *cross);
        if (kind == "DTCS") return digital_code(is_tx ? "DtcsCode" : "RxDtcsCode", *cross, is_tx);
        return std::nullopt;
      };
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
    // Tested after both sides were read, so that problems on both are reported.
    if (!tx || !rx) return false;
    set_side_tone(s, true, tx->type, tx->value);
    // A receive side of value 0 is no tone whatever its type: the one it has stays.
    if (rx->type != ToneType::none || (s.rx_tone & TONE_VALUE_MASK) != 0) set_side_tone(s, false, rx->type, rx->value);
    return true;
  }

  // Builds the channel in a copy, c, and goes on to later columns after a problem, so that one
  // import names them together. The order matters: frequency, tone and name have to be in c before
  // the level and the options are chosen, as these depend on them. Failures are seen by the growth
  // of out_, not by return values.
  void channel(int slot) {
    slot_ = slot;
    ChannelSlot& s = r_.channels[slot];
    const std::size_t before = out_.size();
    // What the CSV does not describe stays as the base's channel in this place has it; a
    // new channel starts empty.
    const bool replaces = base_.channels[slot].rx_code != 0;
    ChannelSlot c = replaces ? base_.channels[slot] : ChannelSlot{};
    const std::string f = cell("Frequency");
    const std::optional<double> rx = megahertz("Frequency", f);
    if (rx) frequency("Frequency", f, *rx, c, false);

    const std::string duplex = has("Duplex") ? lower(cell("Duplex")) : std::string();
    // Transmit is derived from receive, so without a valid receive frequency Duplex and Offset are
    // not judged.
    if (rx) {
      if (duplex.empty()) {
        frequency("Frequency", f, *rx, c, true);
      } else if (duplex == "off") {
        c.tx_code = 0;
      } else if (duplex == "+" || duplex == "-" || duplex == "split") {
        if (const auto offset = needed("Offset", "Duplex " + duplex)) {
          const std::optional<double> o = decimal_number(*offset);
          if (!o || *o < 0.0) {
            error("Offset", "\"" + *offset + "\" is not a frequency in MHz");
          } else {
            // With Frequency 460 and Offset 5, + gives 465 and - gives 455; for split the Offset
            // is the transmit frequency itself.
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
      if (!m.empty() && m != "FM" && m != "NFM" && m != "Auto") {
        error("Mode", "\"" + m + "\": the radio receives and transmits FM only");
      }
    }
    if (has("Power")) {
      const std::string p = lower(cell("Power"));
      // Power is one bit of tx_tone, so the mask keeps the tone beside it. An empty cell leaves
      // the bit as it is.
      if (p == "high" || p == "hi") c.tx_tone = static_cast<std::uint16_t>(c.tx_tone | TX_TONE_HI);
      else if (p == "low" || p == "lo") c.tx_tone = static_cast<std::uint16_t>(c.tx_tone & ~TX_TONE_HI);
      else if (!p.empty()) error("Power", "\"" + cell("Power") + "\" is not High or Low");
    }
    if (has("Name")) {
      // The radio shows capitals only; a name in small letters is taken in capitals.
      std::string name = cell("Name");
      for (char& ch : name) ch = ascii_upper(ch);
      if (const std::string why = name_problem(name); !why.empty()) {
        error("Name", why);
      } else if (name != field_text(c.name)) {
        // Only a changed name is written, so an equal one keeps its bytes. Zeros go in first
        // because the copy writes no terminator, and the rest of a longer old name would stay
        // behind a shorter one.
        std::fill(std::begin(c.name), std::end(c.name), '\0');
        std::copy(name.begin(), name.end(), c.name);
      }
    }
    // persprint's Comment carries the channel's Cct value and its options ("Mode 2 Ch 1 Cct
    // 126 Tne Txl"); without a Cct they come from the base.
    const std::optional<int> cct = comment_cct();
    if (cct) {
      c.cct = static_cast<std::uint8_t>(*cct);
      const std::vector<std::string> w = words(cell("Comment"));
      // A Comment with a Cct settles these options completely: those it names are set, those it
      // leaves out are cleared, even if the base had them.
      for (const ChannelOption& o : comment_options()) set_option(c, o, std::find(w.begin(), w.end(), o.column) != w.end());
    } else {
      // Only a new channel without a problem so far gets the chosen level and is counted for the
      // note; squelch has settled its tone type above.
      if (!replaces && tx_tone_type(c) != ToneType::none && out_.size() == before) {
        c.cct = static_cast<std::uint8_t>(chosen_cct());
        ++chosen_levels_;
      }
      // Options follow the channel, not the place. The base's channel in this slot is tried first,
      // then the first listed one with the same receive frequency and name; for a channel moved
      // from slot 3 to slot 0 that can be slot 3's. With no match the options are cleared, also
      // those c took from the base's slot.
      const ChannelSlot* same = nullptr;
      if (same_channel(base_.channels[slot], c, r_.band)) same = &base_.channels[slot];
      for (const ListedChannel& l : listed_channels(base_)) {
        if (same == nullptr && same_channel(*l.slot, c, r_.band)) same = l.slot;
      }
      for (const ChannelOption& o : comment_options()) set_option(c, o, same != nullptr && option_set(*same, o));
    }
    if (out_.size() == before) s = c;
  }

  // The Cct of the Comment, refused when it is not a level of 0 to 255.
  std::optional<int> comment_cct() {
    // A missing column or a Comment without the word Cct is no error; the level then comes from
    // the base or the default. Cct as the last word has an empty value and is refused.
    if (!has("Comment")) return std::nullopt;
    const std::vector<std::string> w = words(cell("Comment"));
    const auto at = std::find(w.begin(), w.end(), "Cct");
    if (at == w.end()) return std::nullopt;
    const std::string value = at + 1 == w.end() ? std::string() : *(at + 1);
    const std::optional<long long> n = whole_number(value);
    if (!n || *n < 0 || *n > 255) {
      error("Comment", "Cct \"" + value + "\" is not a tone level of 0 to 255");
      return std::nullopt;
    }
    return static_cast<int>(*n);
  }

  // The options a Comment names; high power has the Power column.
  static std::vector<ChannelOption> comment_options() {
    std::vector<ChannelOption> out;
    for (const ChannelOption& o : channel_options()) {
      // Left in, the high-power bit would be cleared by a Comment that does not name it, undoing
      // the Power column read before.
      if (!(o.word == SlotWord::tx_tone && o.mask == TX_TONE_HI)) out.push_back(o);
    }
    return out;
  }

  PersonalityRecord& r_;
  const PersonalityRecord base_;
  std::optional<int> mode_;
  const ImportRules& rules_;
  int slot_ = 0;  // of the row being read
  int chosen_levels_ = 0;
  std::map<std::string, std::size_t> columns_;
  const Row* row_ = nullptr;
  Reasons out_;
};

}  // namespace

// Changes record only when there is no reason against it. Rows are written as they are read, so
// they go into work, and the notes of a failed import are dropped. On success *notes is replaced,
// not added to; notes may be null. For a Standard personality mode has no effect.
Reasons import_csv(std::string_view text, PersonalityRecord& record, std::optional<int> mode,
                   const ImportRules& rules, std::vector<std::string>* notes) {
  if (mode && record.radio_type != RADIO_STANDARD && (*mode < 1 || *mode > MAX_MODES || *mode > record.mode_count)) {
    return {text_printf("mode %d: the personality has %u modes", *mode, static_cast<unsigned>(record.mode_count))};
  }
  PersonalityRecord work = record;
  std::vector<std::string> said;
  Reasons reasons = CsvImporter(work, mode, rules).run(text, &said);
  if (reasons.empty()) {
    record = work;
    if (notes != nullptr) *notes = std::move(said);
  }
  return reasons;
}
