/*
 * Changes a personality record as a JSON document says, or gives the reasons why it cannot.
 * import_json() runs an Importer on a copy of the record and hands the copy back only when no
 * reason came up. run() goes from radio type and band to the texts, then the sections, then the
 * channels, because later steps read what earlier ones wrote. An error does not end the walk: it
 * is put in out_ with the value's line and column, so that one run can report several. A key left
 * out mostly leaves its field alone, but a channel left out of a given channel list is cleared.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "common/text.h"
#include "exchange/export.h"
#include "exchange/fields.h"
#include "image/layout.h"
#include "image/tables.h"
#include "image/tone_encoder.h"
#include "exchange/import.h"
#include "exchange/values.h"

namespace {

using Type = JsonValue::Type;

// Holds two views of one record: r_ by field name and bytes_ by offset. A write through either is
// seen by the other, and the order of the steps in run() depends on that.
class Importer {
 public:
  // base_ is copied from r before anything is written, so it keeps the values to compare with. r
  // and rules are held by reference and must outlive the importer. An owner_ entry of -1 means
  // that no path has given that byte yet.
  Importer(PersonalityRecord& r, const ImportRules& rules)
      : r_(r), base_(r), rules_(rules), bytes_(reinterpret_cast<unsigned char*>(&r)),
        owner_(PERSONALITY_SIZE, -1) {}

  Reasons run(const JsonValue& doc) {
    if (doc.type != Type::object) {
      error(doc, "", text_printf("the document is %s, not an object", json_type_name(doc.type)));
      return std::move(out_);
    }
    // The keys accepted at the top. Any other is reported, so a misspelt key cannot pass as one
    // that was left out.
    static const std::set<std::string_view> TOP = {
        "personality", "radio_type", "band",          "serial",  "programmed_date",
        "software_revision", "radio_text", "channels", "radio_options", "page47",
        "dtmf",        "qx_star",    "scan"};
    for (const auto& [key, v] : doc.members) {
      if (!TOP.contains(key)) error(v, key, "unknown key");
    }
    // The type and band first: channels are read by them.
    if (const JsonValue* v = doc.find("radio_type")) coded(*v, "radio_type", r_.radio_type, RADIO_STANDARD, "name");
    if (const JsonValue* v = doc.find("band")) coded(*v, "band", r_.band, BAND_COUNT - 1, "label", "range", "base_mhz");
    // Only the type is checked here; the string itself is not stored in the record.
    if (const JsonValue* v = doc.find("personality"); v && v->type != Type::string && v->type != Type::null)
      error(*v, "personality", "must be a string");
    // One byte is held back for the closing NUL. software_revision below gets its full size
    // instead, so a text there may fill the field with no NUL after it.
    if (const JsonValue* v = doc.find("serial")) free_text(*v, "serial", r_.serial, sizeof r_.serial - 1);
    const JsonValue* date = doc.find("programmed_date");
    // Goes before software_revision because a null date also clears the revision field; done
    // later, that would wipe a revision just written.
    if (date) programmed_date(*date);
    if (const JsonValue* v = doc.find("software_revision")) {
      if (v->type == Type::null) {
        if (date && date->type != Type::null) error(*v, "software_revision", "is null but programmed_date is not");
      } else {
        free_text(*v, "software_revision", r_.software_revision, sizeof r_.software_revision);
      }
    }
    if (const JsonValue* v = doc.find("radio_text")) {
      text_list(*v, "radio_text", offsetof(PersonalityRecord, radio_text), sizeof r_.radio_text[0], 8, false, true);
    }
    // Sections run in the order record_sections() gives. This counts when two of them cover the
    // same byte: the later one is compared with the earlier one and named in the message.
    for (const std::string_view section : record_sections()) {
      if (const JsonValue* v = doc.find(section)) this->section(*v, section);
    }
    // Last, because place() tests against mode_count and channels_per_mode, and these must be as
    // they stand once the sections are written.
    if (const JsonValue* v = doc.find("channels")) channels(*v);
    return std::move(out_);
  }

 private:
  // ---- messages ------------------------------------------------------------------------
  // One line per reason, never the same twice; the document's own bytes shown as the CSV
  // form shows them, so that none acts on the terminal.
  void error(const JsonValue& v, std::string_view path, const std::string& message) {
    // After 50 reasons further ones are dropped. The record is still refused, since out_ is not
    // empty; the walk just goes on silently.
    if (out_.size() >= 50) return;
    std::string line = text_printf("line %d, column %d: ", v.line, v.column);
    if (!path.empty()) line += std::string(path) + ": ";
    // Converted before the search below, because out_ holds converted lines and a raw one might
    // not match its own duplicate.
    line = visible_text(line + message);
    if (std::find(out_.begin(), out_.end(), line) == out_.end()) out_.push_back(std::move(line));
  }
  void wrong_type(const JsonValue& v, std::string_view path, const char* wanted) {
    error(v, path, text_printf("is %s, not %s", json_type_name(v.type), wanted));
  }
  static std::string join(std::string_view a, std::string_view b) {
    return std::string(a) + "." + std::string(b);
  }
  bool object(const JsonValue& v, std::string_view path) {
    if (v.type == Type::object) return true;
    wrong_type(v, path, "an object");
    return false;
  }
  void unknown_keys(const JsonValue& v, std::string_view path, std::initializer_list<std::string_view> known) {
    for (const auto& [key, member] : v.members) {
      bool found = false;
      for (const std::string_view k : known) found = found || k == key;
      if (!found) error(member, join(path, key), "unknown key");
    }
  }

  // ---- values --------------------------------------------------------------------------
  std::optional<long long> integer(const JsonValue& v, std::string_view path, long long most) {
    if (v.type != Type::number) {
      wrong_type(v, path, "a number");
      return std::nullopt;
    }
    const std::optional<long long> n = whole_number(v.text);
    if (!n) {
      error(v, path, v.text + " is not a whole number");
      return std::nullopt;
    }
    // Both ends are allowed. Callers that count from 1 refuse 0 themselves, and callers that
    // narrow the result to a byte or a word rely on `most` being no larger than the field takes.
    if (*n < 0 || *n > most) {
      error(v, path, text_printf("%s is not within 0 to %lld", v.text.c_str(), most));
      return std::nullopt;
    }
    return n;
  }
  std::optional<double> decimal(const JsonValue& v, std::string_view path) {
    if (v.type != Type::number) {
      wrong_type(v, path, "a number");
      return std::nullopt;
    }
    return decimal_number(v.text);
  }
  // A value in tenths (seconds, hertz) of a 16-bit field.
  std::optional<unsigned> tenths(const JsonValue& v, std::string_view path) {
    const std::optional<double> d = decimal(v, path);
    if (!d) return std::nullopt;
    const std::optional<long long> t = tenths_of(*d);
    if (!t) {
      error(v, path, v.text + " has more than one decimal place");
      return std::nullopt;
    }
    // 0xFFFF is 65535 tenths, hence the 6553.5 in the message. A value such as 12.5 passes as 125.
    if (*t < 0 || *t > 0xFFFF) {
      error(v, path, v.text + " is not within 0.0 to 6553.5");
      return std::nullopt;
    }
    return static_cast<unsigned>(*t);
  }

  unsigned get(std::size_t offset, std::size_t width) const {
    return width == 1 ? bytes_[offset] : bytes_[offset] | (unsigned{bytes_[offset + 1]} << 8);
  }
  // Writes a value of a field given by `path`; a byte another path of this document gave
  // already must agree with it.
  void put(const JsonValue& v, std::string_view path, std::size_t offset, std::size_t width,
           unsigned value) {
    // All bytes are claimed before one is written, so a clash in the high byte does not leave a
    // new low byte behind. The low byte comes first: 300 is 0x012C and is stored as 2C, 01.
    for (std::size_t i = 0; i < width; ++i) {
      const auto byte = static_cast<unsigned char>(value >> (8 * i));
      if (!claim(v, path, offset + i, byte)) return;
    }
    for (std::size_t i = 0; i < width; ++i) bytes_[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  }
  bool claim(const JsonValue& v, std::string_view path, std::size_t at, unsigned char byte) {
    // A clash needs both an owner and a different value. Two paths may give the same byte as long
    // as they agree, and a byte without an owner may take any value.
    if (owner_[at] >= 0 && bytes_[at] != byte) {
      error(v, path, "disagrees with " + paths_[static_cast<std::size_t>(owner_[at])] +
                         " (the same byte of the record)");
      return false;
    }
    return true;
  }
  // The path is stored once and its index is set on each of its bytes. A later path over the same
  // bytes takes them over, so a message names the latest one.
  void own(std::string_view path, std::size_t offset, std::size_t size) {
    paths_.emplace_back(path);
    for (std::size_t i = 0; i < size; ++i) owner_[offset + i] = static_cast<int>(paths_.size() - 1);
  }

  // A text field: kept byte for byte when the document gives the text it already holds;
  // otherwise the text and NULs after it. `most` characters fit.
  void text_at(const JsonValue& v, std::string_view path, std::size_t offset, std::size_t size,
               std::size_t most) {
    if (v.type != Type::string) {
      wrong_type(v, path, "a string");
      return;
    }
    if (v.wide) {
      error(v, path, "holds a character beyond U+00FF, which the file cannot keep");
      return;
    }
    const char* field = reinterpret_cast<const char*>(bytes_ + offset);
    std::size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    // When the text is the same, nothing is written, so whatever stands after its NUL survives.
    // The length limit and the NUL check apply to a changed text only.
    if (std::string_view(field, n) != v.text) {
      if (v.text.size() > most) {
        error(v, path, text_printf("\"%s\" is longer than %zu characters", v.text.c_str(), most));
        return;
      }
      if (v.text.find('\0') != std::string::npos) {
        error(v, path, "holds a NUL character");
        return;
      }
      // Claims the text and its closing NUL, if there is room for one. With size 8 and the text
      // "ABC", bytes 0 to 3 are claimed; with eight characters, bytes 0 to 7 and no NUL.
      for (std::size_t i = 0; i < size && i <= v.text.size(); ++i) {
        const unsigned char b = i < v.text.size() ? static_cast<unsigned char>(v.text[i]) : 0;
        if (!claim(v, path, offset + i, b)) return;
      }
      // The whole field is zeroed first so that no tail of a longer old text remains. The copy
      // fits only because `most` is never above `size` in the calls made here.
      std::memset(bytes_ + offset, 0, size);
      std::memcpy(bytes_ + offset, v.text.data(), v.text.size());
    }
    // The text and its end; the bytes after it are only filled.
    own(path, offset, std::min(size, v.text.size() + 1));
  }
  template <std::size_t N>
  void text(const JsonValue& v, std::string_view path, char (&field)[N], std::size_t most) {
    text_at(v, path, static_cast<std::size_t>(reinterpret_cast<unsigned char*>(field) - bytes_), N, most);
  }
  // A text people write (radio text, serial): a changed one holds no control character.
  bool printable(const JsonValue& v, std::string_view path, std::size_t offset, std::size_t size) {
    if (v.type != Type::string) return true;  // text_at says what it is
    const char* field = reinterpret_cast<const char*>(bytes_ + offset);
    std::size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    // A text the record already holds passes even with control characters in it, so that a
    // document made from a record can be read back onto it.
    if (std::string_view(field, n) == v.text) return true;
    const std::string why = control_character_problem(v.text);
    if (!why.empty()) error(v, path, why);
    return why.empty();
  }
  template <std::size_t N>
  void free_text(const JsonValue& v, std::string_view path, char (&field)[N], std::size_t most) {
    const auto offset = static_cast<std::size_t>(reinterpret_cast<unsigned char*>(field) - bytes_);
    if (printable(v, path, offset, N)) text_at(v, path, offset, N, most);
  }
  void text_list(const JsonValue& v, std::string_view path, std::size_t offset, std::size_t size,
                 std::size_t count, bool phone = false, bool plain = false) {
    if (v.type != Type::array) return wrong_type(v, path, "a list");
    // The list must be complete: entries are matched to fields by position, so a shorter one could
    // not tell which texts it leaves out.
    if (v.items.size() != count) {
      return error(v, path, text_printf("has %zu entries, not %zu", v.items.size(), count));
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::string p = text_printf("%.*s[%zu]", static_cast<int>(path.size()), path.data(), i);
      const JsonValue& item = v.items[i];
      if (phone && item.type == Type::string) {
        bool ok = true;
        for (const char c : item.text) ok = ok && ((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ' ');
        if (!ok) {
          error(item, p, "\"" + item.text + "\" holds a character other than digits, *, # and blanks");
          continue;
        }
      }
      // A refused entry is skipped, and the loop goes on to report problems in the entries after
      // it.
      if (plain && !printable(item, p, offset + i * size, size)) continue;
      text_at(item, p, offset + i * size, size, size - 1);
    }
  }

  void programmed_date(const JsonValue& v) {
    if (v.type == Type::null) {
      // An empty date is left untouched, so bytes that may follow its first NUL are kept.
      // Otherwise date and revision are cleared together.
      if (r_.programmed_date[0] != '\0') {
        std::memset(r_.programmed_date, 0, sizeof r_.programmed_date);
        std::memset(r_.software_revision, 0, sizeof r_.software_revision);
      }
      return;
    }
    // The form is checked even for a date the record holds already, while the calendar check below
    // is for a changed one. An empty string skips both and goes to text(), which empties the
    // field.
    if (v.type == Type::string && !v.text.empty() && !is_programmed_date(v.text)) {
      return error(v, "programmed_date", "\"" + v.text + "\" is not month-day-year as 3-7-91 or 12-31-124");
    }
    // A date the file holds already stays as it is; a new one must be a day of the calendar.
    if (v.type == Type::string && !v.text.empty() && v.text != field_text(r_.programmed_date)) {
      if (const std::string why = programmed_date_problem(v.text); !why.empty()) {
        return error(v, "programmed_date", "\"" + v.text + "\": " + why);
      }
    }
    text(v, "programmed_date", r_.programmed_date, sizeof r_.programmed_date - 1);
  }

  // {"code": N, ...}: the code within 0..most, the other keys derived from it and ignored.
  void coded(const JsonValue& v, std::string_view path, std::uint8_t& field, long long most,
             std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    if (!object(v, path)) return;
    // A name not given is replaced by `a`, so that an empty string does not become one of the
    // known keys.
    unknown_keys(v, path, {"code", a, b.empty() ? a : b, c.empty() ? a : c});
    const JsonValue* code = v.find("code");
    // An object without "code" changes nothing and is no error. The derived keys are not compared
    // with the field either.
    if (code == nullptr) return;
    if (const auto n = integer(*code, join(path, "code"), most)) field = static_cast<std::uint8_t>(*n);
  }

  void section(const JsonValue& v, std::string_view name) {
    if (!object(v, name)) return;
    for (const auto& [key, member] : v.members) {
      bool known = false;
      // A key must match in section and name together; a field's name under another section is
      // unknown.
      for (const RecordField& f : record_fields()) known = known || (f.section == name && f.key == key);
      if (!known) error(member, join(name, key), "unknown key");
    }
    // Whole values first, then the bits, so that a bit and its byte given together are compared.
    for (const bool bits : {false, true}) {
      for (const RecordField& f : record_fields()) {
        if (f.section != name || (f.kind == FieldKind::flag) != bits) continue;
        if (const JsonValue* m = v.find(f.key)) field(*m, join(name, f.key), f);
      }
    }
  }

  void field(const JsonValue& v, const std::string& path, const RecordField& f) {
    switch (f.kind) {
      case FieldKind::flag: {
        if (v.type != Type::boolean) return wrong_type(v, path, "true or false");
        const unsigned char now = bytes_[f.offset];
        // Sets or clears just the bits of the mask. If a whole-byte value gave 5 and a flag of
        // mask 2 is true, `want` is 7, which differs from 5 and is reported as a disagreement.
        const auto want = static_cast<unsigned char>(v.boolean ? now | f.mask : now & ~f.mask);
        // Only whole values leave an owner; a flag does not call own(). Several flags of one byte
        // can therefore be set in turn without clashing with each other.
        if (owner_[f.offset] >= 0 && want != now) {
          return error(v, path, std::string(v.boolean ? "true" : "false") + " disagrees with " +
                                    paths_[static_cast<std::size_t>(owner_[f.offset])]);
        }
        bytes_[f.offset] = want;
        return;
      }
      case FieldKind::texts:
        return text_list(v, path, f.offset, f.width, f.count, f.key == "phone_numbers");
      case FieldKind::tenths:
        if (const auto t = tenths(v, path)) {
          put(v, path, f.offset, f.width, *t);
          own(path, f.offset, f.width);
        }
        return;
      case FieldKind::number:
      case FieldKind::tones_hz: break;
    }
    const bool list = f.count > 1;
    if (list && v.type != Type::array) return wrong_type(v, path, "a list");
    if (list && v.items.size() != f.count) {
      return error(v, path, text_printf("has %zu entries, not %zu", v.items.size(), f.count));
    }
    // A single value and a list share this loop; entry i lies i * width bytes after the first. An
    // entry that cannot be read is reported and skipped, and the others are still tried.
    for (std::size_t i = 0; i < f.count; ++i) {
      const JsonValue& item = list ? v.items[i] : v;
      const std::string p = list ? text_printf("%s[%zu]", path.c_str(), i) : path;
      std::optional<unsigned> value;
      if (f.kind == FieldKind::tones_hz) {
        value = tenths(item, p);
      } else if (const auto n = integer(item, p, field_max(f.width))) {
        value = static_cast<unsigned>(*n);
      }
      if (!value) continue;
      put(item, p, f.offset + i * f.width, f.width, *value);
      own(p, f.offset + i * f.width, f.width);
    }
  }

  // ---- channels ------------------------------------------------------------------------
  void channels(const JsonValue& v) {
    if (v.type != Type::array) return wrong_type(v, "channels", "a list");
    // The channels the base lists; those the document leaves out are cleared.
    std::set<int> listed;
    // Taken from base_, not r_, because radio type and mode counts may have changed by now. The
    // subtraction turns the pointer into a slot index, so listed_channels() has to be given this
    // same base_ object.
    for (const ListedChannel& c : listed_channels(base_)) listed.insert(static_cast<int>(c.slot - base_.channels));
    std::map<int, std::size_t> seen;
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      const JsonValue& ch = v.items[i];
      const std::string path = text_printf("channels[%zu]", i);
      if (!object(ch, path)) continue;
      unknown_keys(ch, path, {"mode", "channel", "name", "tx", "rx", "cct", "options"});
      const int slot = place(ch, path);
      if (slot < 0) continue;
      // emplace() leaves the first entry in place when the slot is taken, so the message can name
      // the index that had it first. The second object is not applied.
      if (const auto [it, fresh] = seen.emplace(slot, i); !fresh) {
        error(ch, path, text_printf("%s is given twice (also channels[%zu])", where(slot).c_str(), it->second));
        continue;
      }
      listed.erase(slot);
      channel(ch, path + ", " + where(slot), r_.channels[slot], base_.channels[slot]);
    }
    // What remains in `listed` was in the base but not named by the document. A slot that neither
    // of them lists is not touched.
    for (const int slot : listed) r_.channels[slot] = ChannelSlot{};
    if (r_.radio_type == RADIO_STANDARD) standard_list_ends(v, seen);
  }

  // The programmer gives a Standard radio its list up to the first channel not in use: a
  // channel after that one would never reach the radio.
  void standard_list_ends(const JsonValue& v, const std::map<int, std::size_t>& given) {
    // Looks at r_ after the channels are written and cleared, since either can open or close a
    // gap. If slots 0 to 2 have a receive code and slot 3 has none, `end` is 3.
    int end = 0;
    while (end < SLOT_COUNT && r_.channels[end].rx_code != 0) ++end;
    for (const auto& [slot, index] : given) {
      // Slot `end` itself may be given, as the entry that is not in use. With `end` 3, slot 4 is
      // reported: the list ends at channel 3, and channel 4 is not in use.
      if (slot <= end) continue;
      error(v.items[index], text_printf("channels[%zu], %s", index, where(slot).c_str()),
            text_printf("the Standard list ends at channel %d (channel %d is not in use), so "
                        "the radio would never be given it", end, end + 1));
    }
  }

  // The reverse of place(): slot 0 is channel 1, or channel 1 of mode 1. The radio type read here
  // is the one the document may just have set.
  std::string where(int slot) const {
    if (r_.radio_type == RADIO_STANDARD) return text_printf("channel %d", slot + 1);
    return text_printf("channel %d of mode %d", slot % MAX_CHANNELS_PER_MODE + 1, slot / MAX_CHANNELS_PER_MODE + 1);
  }

  // The slot a channel object names, or -1.
  int place(const JsonValue& ch, const std::string& path) {
    const JsonValue* mode = ch.find("mode");
    const JsonValue* number = ch.find("channel");
    if (number == nullptr) {
      error(ch, path, "has no \"channel\"");
      return -1;
    }
    // A Standard radio has one flat list, so the channel number less 1 is the slot, and a "mode"
    // is refused rather than ignored.
    if (r_.radio_type == RADIO_STANDARD) {
      if (mode != nullptr) {
        error(*mode, path + ".mode", "a Standard radio has no modes");
        return -1;
      }
      const auto c = integer(*number, path + ".channel", SLOT_COUNT);
      if (!c) return -1;
      if (*c < 1) {
        error(*number, path + ".channel", "channels count from 1");
        return -1;
      }
      return static_cast<int>(*c - 1);
    }
    if (mode == nullptr) {
      error(ch, path, "has no \"mode\"");
      return -1;
    }
    // Both numbers are read before either result is tested, so that errors in both are reported at
    // once.
    const auto m = integer(*mode, path + ".mode", MAX_MODES);
    const auto c = integer(*number, path + ".channel", MAX_CHANNELS_PER_MODE);
    if (!m || !c) return -1;
    if (*m < 1 || *c < 1) {
      error(ch, path, "modes and channels count from 1");
      return -1;
    }
    // Only modes 1 to mode_count, each of channels_per_mode channels, reach the radio.
    if (*m > r_.mode_count) {
      error(*mode, path + ".mode",
            text_printf("%lld: the personality has %u modes", *m, static_cast<unsigned>(r_.mode_count)));
      return -1;
    }
    if (*c > r_.channels_per_mode) {
      error(*number, path + ".channel",
            text_printf("%lld: mode %lld has %u channels", *c, *m, static_cast<unsigned>(r_.channels_per_mode)));
      return -1;
    }
    // Modes lie MAX_CHANNELS_PER_MODE slots apart however many channels the personality uses in
    // each. Channel 3 of mode 2 is thus slot MAX_CHANNELS_PER_MODE + 2.
    return static_cast<int>((*m - 1) * MAX_CHANNELS_PER_MODE + (*c - 1));
  }

  // `s` is the slot being changed and `base` the same slot before the import. Keys the object
  // leaves out keep their values in `s`.
  void channel(const JsonValue& ch, const std::string& path, ChannelSlot& s, const ChannelSlot& base) {
    if (const JsonValue* v = ch.find("name")) {
      // name_problem() is asked only about a changed name, so one the record already holds is not
      // refused. Wrong type and wide characters are left to text_at(), which reports them.
      if (v->type == Type::string && !v->wide && v->text != field_text(s.name)) {
        if (const std::string why = name_problem(v->text); !why.empty()) {
          error(*v, path + ": name", why);
        }
      }
      text_at(*v, path + ": name",
              static_cast<std::size_t>(reinterpret_cast<unsigned char*>(s.name) - bytes_),
              sizeof s.name, NAME_MAX_CHARS);
    }
    if (const JsonValue* v = ch.find("cct")) {
      if (const auto n = integer(*v, path + ": cct", 255)) s.cct = static_cast<std::uint8_t>(*n);
    }
    if (const JsonValue* v = ch.find("tx")) {
      side(*v, path, "tx", s, true);
      // Runs after side() because it tests the code and step bit that side() has just stored,
      // whether they came from "code", "mhz" or "step_khz".
      in_band(*v, path + ": tx", s.tx_code, s.slot_flags & SLOT_TX_6K25, base.tx_code, base.slot_flags & SLOT_TX_6K25);
    }
    if (const JsonValue* v = ch.find("rx")) {
      side(*v, path, "rx", s, false);
      in_band(*v, path + ": rx", s.rx_code, s.slot_flags & SLOT_RX_6K25, base.rx_code, base.slot_flags & SLOT_RX_6K25);
    }
    if (const JsonValue* v = ch.find("options")) {
      if (!object(*v, path + ": options")) return;
      for (const auto& [key, member] : v->members) {
        const ChannelOption* option = nullptr;
        for (const ChannelOption& o : channel_options()) if (o.key == key) option = &o;
        const std::string p = path + ": options." + key;
        if (option == nullptr) {
          error(member, p, "unknown key");
          continue;
        }
        if (member.type != Type::boolean) {
          wrong_type(member, p, "true or false");
          continue;
        }
        set_option(s, *option, member.boolean);
      }
    }
  }

  // A frequency the document brings in must lie in the band, unless the rules let it
  // through; the one the base holds already is kept as it is.
  void in_band(const JsonValue& v, const std::string& path, std::uint16_t code, bool step_6k25,
               std::uint16_t base_code, bool base_step_6k25) {
    // Code 0 holds no frequency to test, and codes above MAX_FREQUENCY_CODE are not converted.
    if (rules_.allow_out_of_band || code == 0 || code > MAX_FREQUENCY_CODE) return;
    const double mhz = frequency_mhz(code, r_.band, step_6k25);
    // Compares megahertz, not codes: the same frequency may be written with another code and step,
    // and the same code means another frequency once the band changes. Each side is worked out
    // with its own band and step.
    if (base_code != 0 && mhz == frequency_mhz(base_code, base_.band, base_step_6k25)) return;
    if (const std::string why = out_of_band(mhz, r_.band); !why.empty()) error(v, path, why + std::string(OUT_OF_BAND_HINT));
  }

  // The step is settled first, since a code has no frequency without it; then code and mhz are
  // read, and the tone last. Without "step_khz" the step the slot already has is the starting
  // point.
  void side(const JsonValue& v, const std::string& path, const char* name, ChannelSlot& s, bool tx) {
    const std::string p = path + ": " + name;
    if (!object(v, p)) return;
    unknown_keys(v, p, {"code", "mhz", "step_khz", "tone"});
    std::uint16_t& code_field = tx ? s.tx_code : s.rx_code;
    const std::uint8_t step_bit = tx ? SLOT_TX_6K25 : SLOT_RX_6K25;
    const int band = r_.band;
    const BandInfo* info = band_info(band);
    bool step_6k25 = (s.slot_flags & step_bit) != 0;
    bool step_given = false;
    if (const JsonValue* k = v.find("step_khz")) {
      if (const auto khz = decimal(*k, p + ".step_khz")) {
        const std::optional<bool> bit = step_bit_for(*khz, band);
        if (!bit) {
          error(*k, p + ".step_khz", text_printf("%s is not a channel step of band %s", k->text.c_str(), band_letter(band).c_str()));
        } else {
          // In the 800 band a valid step is accepted but leaves the slot's step bit as it was.
          step_6k25 = band == BAND_800 ? step_6k25 : *bit;
          step_given = true;
        }
      }
    }
    const JsonValue* code = v.find("code");
    const JsonValue* mhz = v.find("mhz");
    std::optional<int> new_code;
    if (code != nullptr) {
      if (const auto n = integer(*code, p + ".code", MAX_FREQUENCY_CODE)) new_code = static_cast<int>(*n);
    }
    if (mhz != nullptr && info != nullptr) {
      const std::optional<double> f = decimal(*mhz, p + ".mhz");
      if (f && new_code) {
        const double at = frequency_mhz(*new_code, band, step_6k25);
        // When both are given the code is what is stored, and mhz is only checked against it. The
        // tolerance is just over half a unit of the fifth decimal, so a frequency rounded to five
        // places still matches.
        if (std::fabs(at - *f) > 0.0000051) {
          error(*mhz, p + ".mhz", text_printf("%s does not match %s.code %d (%.5f MHz)", mhz->text.c_str(), name, *new_code, at));
        }
      } else if (f && code == nullptr) {
        // A step the document gives is binding for the search; without one the search is left
        // free, and the step it finds is taken over below.
        const FrequencyOnStep on = frequency_on_step(*f, band, step_given ? std::optional<bool>(step_6k25) : std::nullopt);
        // Code 0 is a failure unless 0 MHz was asked for; that is stored as code 0.
        if (on.code == 0 && *f != 0.0) {
          error(*mhz, p + ".mhz", mhz->text + " " + on.problem);
        } else {
          new_code = on.code;
          if (band != BAND_800 && on.code != 0) step_6k25 = on.step_6k25;
        }
      }
    }
    if (new_code) code_field = static_cast<std::uint16_t>(*new_code);
    // Only this side's bit changes; the other side's step and the remaining flags share the byte.
    // It is written even without a new code, so a step given alone changes what the kept code
    // means.
    s.slot_flags = static_cast<std::uint8_t>(step_6k25 ? s.slot_flags | step_bit : s.slot_flags & ~step_bit);
    if (const JsonValue* t = v.find("tone")) tone(*t, p + ".tone", s, tx);
  }

  void tone(const JsonValue& v, const std::string& p, ChannelSlot& s, bool tx) {
    if (!object(v, p)) return;
    const JsonValue* type = v.find("type");
    if (type == nullptr) return error(v, p, "has no \"type\"");
    if (type->type != Type::string) return wrong_type(*type, p + ".type", "a string");
    int kind = -1;
    // The index of the name becomes the ToneType, so TONE_TYPE_NAMES must stay in the order of
    // that enum.
    for (int k = 0; k < 4; ++k) if (TONE_TYPE_NAMES[k] == type->text) kind = k;
    if (kind < 0) {
      return error(*type, p + ".type", "\"" + type->text + "\" is not none, digital, frequency or inverted");
    }
    const auto t = static_cast<ToneType>(kind);
    // The key depends on the type: "hz" for frequency, "code" for digital and inverted, and
    // "value" for none. Only for none may it be left out, and the value is then 0.
    const char* value_key = t == ToneType::none ? "value" : t == ToneType::frequency ? "hz" : "code";
    unknown_keys(v, p, {"type", value_key});
    unsigned value = 0;
    const JsonValue* given = v.find(value_key);
    if (given == nullptr && t != ToneType::none) return error(v, p, std::string("has no \"") + value_key + "\"");
    const std::string vp = p + "." + value_key;
    if (given != nullptr) {
      if (t == ToneType::frequency) {
        const auto tenth = tenths(*given, vp);
        if (!tenth) return;
        // A receive side of value 0 has no tone to the radio, whatever its type.
        const bool no_tone = !tx && *tenth == 0;
        if (const std::string why = no_tone ? std::string() : tone_problem(*tenth, tone_layout()); !why.empty()) {
          return error(*given, vp, given->text + " " + why);
        }
        value = *tenth;
      } else {
        const auto n = integer(*given, vp, TONE_VALUE_MASK);
        if (!n) return;
        const bool no_tone = !tx && *n == 0;
        // word_for_code() giving 0 is taken as no row for the code. Receive value 0 and type none
        // skip the lookup, as neither stands for a code.
        if (t != ToneType::none && !no_tone && word_for_code(static_cast<int>(*n), false) == 0) {
          return error(*given, vp, given->text + " has no row in the digital-code table");
        }
        value = static_cast<unsigned>(*n);
      }
    }
    // Reached only when type and value have both passed, so a refused tone leaves the slot's old
    // one whole.
    set_side_tone(s, tx, t, value);
  }

  // Worked out at each call from r_, so tones are judged by the radio type of the document when it
  // gives one.
  Layout tone_layout() const { return programming_layout(r_.radio_type, 0); }

  PersonalityRecord& r_;
  // Const, so that the comparisons in channel() and in_band() cannot drift as r_ changes.
  const PersonalityRecord base_;
  const ImportRules& rules_;
  unsigned char* bytes_;
  std::vector<int> owner_;           // per byte: the path of this document that gave it
  std::vector<std::string> paths_;
  Reasons out_;
};

}  // namespace

Reasons import_json(const JsonValue& document, PersonalityRecord& record, const ImportRules& rules) {
  // All changes go to this copy. Fields written before an error was found are dropped with it, so
  // the caller sees either the whole document applied or none of it.
  PersonalityRecord work = record;
  Reasons reasons = Importer(work, rules).run(document);
  if (reasons.empty()) record = work;
  return reasons;
}

Reasons import_json(std::string_view text, PersonalityRecord& record, const ImportRules& rules) {
  const JsonParse parsed = parse_json(text);
  if (!parsed.ok) {
    // A text that does not parse gives this one reason, and the record is not touched.
    return {visible_text(text_printf("line %d, column %d: %s", parsed.line, parsed.column, parsed.error.c_str()))};
  }
  return import_json(parsed.value, record, rules);
}
