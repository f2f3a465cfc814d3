// PATH=VALUE on the JSON form: the record is written out as JSON, the value put at its
// path in that tree, and the tree read back onto the record, so that a field set by name is
// checked exactly as an imported one.
#include <algorithm>

#include "common/text.h"
#include "exchange/export.h"
#include "exchange/fields.h"
#include "image/layout.h"
#include "exchange/import.h"
#include "exchange/values.h"

namespace {

using Type = JsonValue::Type;

struct Segment {
  std::string key;
  std::vector<std::string> indexes;  // [..] after the key, as written
};

std::optional<std::vector<Segment>> parse_path(std::string_view path) {
  std::vector<Segment> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    Segment seg;
    while (at < path.size() && path[at] != '.' && path[at] != '[') seg.key += path[at++];
    if (seg.key.empty()) return std::nullopt;
    while (at < path.size() && path[at] == '[') {
      const auto close = path.find(']', at);
      if (close == std::string_view::npos) return std::nullopt;
      seg.indexes.emplace_back(path.substr(at + 1, close - at - 1));
      at = close + 1;
    }
    out.push_back(std::move(seg));
    if (at == path.size()) break;
    if (path[at] != '.') return std::nullopt;
    ++at;
  }
  return out;
}

JsonValue number_value(long long n) {
  JsonValue v;
  v.type = Type::number;
  v.text = std::to_string(n);
  return v;
}

// The JSON text of a string, for reading a value given as plain text.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      out += text_printf("\\u%04x", static_cast<unsigned>(c));
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Members that the export writes for people to read and that no reader takes back: each
// follows from another field, or names the exported file. Setting one would change nothing.
struct Derived {
  std::string_view path;
  std::string_view from;
};
constexpr Derived DERIVED[] = {
    {"personality", "it names the file that was exported"},
    {"radio_type.name", "it follows from radio_type.code"},
    {"band.label", "it follows from band.code"},
    {"band.range", "it follows from band.code"},
    {"band.base_mhz", "it follows from band.code"},
};

class Setter {
 public:
  explicit Setter(JsonValue& doc) : doc_(doc) {}

  std::string assign(const std::string& assignment) {
    const auto eq = assignment.find('=');
    if (eq == std::string::npos) return assignment + ": not PATH=VALUE";
    path_ = assignment.substr(0, eq);
    const std::string value_text = assignment.substr(eq + 1);
    const auto segments = parse_path(path_);
    if (!segments) return path_ + ": not a path such as serial, radio_text[0] or channel[2.1].name";
    for (const Derived& d : DERIVED) {
      if (path_ == d.path) return path_ + ": is not kept in the file: " + std::string(d.from);
    }

    JsonParse parsed = parse_json(value_text);
    JsonValue value = parsed.ok ? std::move(parsed.value) : parse_json(quoted(value_text)).value;
    if (!parsed.ok && parse_json(quoted(value_text)).ok == false) return path_ + ": the value is not UTF-8 text";

    JsonValue* parent = nullptr;
    std::string key;
    JsonValue* node = nullptr;
    std::size_t first = 0;
    if ((*segments)[0].key == "channel") {
      std::string error;
      node = channel((*segments)[0], error, value.type == Type::null && segments->size() == 1);
      if (!error.empty()) return error;
      if (node == nullptr) return {};  // a channel cleared
      first = 1;
    } else {
      node = &doc_;
    }
    for (std::size_t i = first; i < segments->size(); ++i) {
      const Segment& seg = (*segments)[i];
      if (node->type != Type::object) return path_ + ": " + seg.key + " is not a member of a value that has members";
      parent = node;
      key = seg.key;
      node = node->find(seg.key);
      if (node == nullptr) {
        // A member the export leaves out (a tone's value, ...): added, and checked on reading.
        if (!seg.indexes.empty()) return path_ + ": no such field";
        parent->add(seg.key, JsonValue{});
        node = &parent->members.back().value;
        node->type = i + 1 < segments->size() ? Type::object : Type::null;
      }
      for (const std::string& index : seg.indexes) {
        const auto n = whole_number(index);
        if (node->type != Type::array || !n || *n < 0 || static_cast<std::size_t>(*n) >= node->items.size()) {
          return path_ + ": no such field";
        }
        node = &node->items[static_cast<std::size_t>(*n)];
        key.clear();  // a list entry
      }
    }
    if (node == &doc_) return path_ + ": no such field";
    // Plain text where the field holds text (serial=1234).
    if (node->type == Type::string && (value.type == Type::number || value.type == Type::boolean)) {
      value = parse_json(quoted(value_text)).value;
    }
    const std::string last = segments->back().key;
    const bool list_entry = !segments->back().indexes.empty();
    *node = std::move(value);
    const std::string parent_key = segments->size() >= 2 ? (*segments)[segments->size() - 2].key : "";
    if (parent != nullptr && !list_entry) siblings(*parent, parent_key, last, *node);
    if ((*segments)[0].key == "radio_text") scan_modes_follow_text();
    if ((*segments)[0].key == "scan" && (last == "p1_across_modes_mode" || last == "p2_across_modes_mode")) {
      doc_.erase("radio_text");  // the same bytes: the text follows them
    }
    if ((*segments)[0].key == "band" && last == "code") frequencies_stay();
    return {};
  }

 private:
  // channel[M.C] (or channel[C] on a Standard radio): its entry of "channels", added when
  // the record does not list it; removed (and so cleared) when `remove`.
  JsonValue* channel(const Segment& seg, std::string& error, bool remove) {
    JsonValue* list = doc_.find("channels");
    const JsonValue* type = doc_.find("radio_type");
    const JsonValue* type_code = type ? type->find("code") : nullptr;
    const bool standard = type_code && type_code->text == std::to_string(RADIO_STANDARD);
    if (list == nullptr || seg.indexes.size() != 1) {
      error = path_ + ": a channel is channel[MODE.CHANNEL], or channel[CHANNEL] on a Standard radio";
      return nullptr;
    }
    const std::string& index = seg.indexes[0];
    std::optional<long long> mode, number;
    if (const auto dot = index.find('.'); dot != std::string::npos) {
      mode = whole_number(index.substr(0, dot));
      number = whole_number(index.substr(dot + 1));
      if (standard) {
        error = path_ + ": a Standard radio has no modes; its channels are channel[1] to channel[" +
                std::to_string(SLOT_COUNT) + "]";
        return nullptr;
      }
    } else {
      number = whole_number(index);
      if (!standard) {
        error = path_ + ": a channel of a Scan or System radio is channel[MODE.CHANNEL]";
        return nullptr;
      }
    }
    if (!number || (!standard && !mode)) {
      error = path_ + ": " + index + " is not a channel number";
      return nullptr;
    }
    // A channel the radio would not be given is a mistake, not a channel.
    const JsonValue* options = doc_.find("radio_options");
    auto count = [&](const char* key) {
      const JsonValue* v = options ? options->find(key) : nullptr;
      return v ? whole_number(v->text).value_or(0) : 0;
    };
    if (!standard && (*mode < 1 || *mode > count("mode_count") || *number < 1 ||
                      *number > count("channels_per_mode"))) {
      error = text_printf("%s: the personality has %lld modes of %lld channels", path_.c_str(),
                          count("mode_count"), count("channels_per_mode"));
      return nullptr;
    }
    if (standard && (*number < 1 || *number > static_cast<long long>(MAX_STANDARD_BLOCKS))) {
      error = text_printf("%s: a Standard radio is programmed with channels 1 to %zu", path_.c_str(),
                          MAX_STANDARD_BLOCKS);
      return nullptr;
    }
    // The export lists a Standard radio's channels up to the first one not in use, which
    // ends what the radio is given: a new channel goes right after them.
    const auto list_end = static_cast<long long>(list->items.size());
    if (standard && !remove && *number > list_end + 1) {
      error = text_printf("%s: the Standard list ends at channel %lld, so the radio would never be "
                          "given channel %lld; the next one is channel[%lld]",
                          path_.c_str(), list_end, *number, list_end + 1);
      return nullptr;
    }
    for (auto it = list->items.begin(); it != list->items.end(); ++it) {
      const JsonValue* m = it->find("mode");
      const JsonValue* c = it->find("channel");
      const bool same = c && c->text == std::to_string(*number) &&
                        (standard || (m && m->text == std::to_string(*mode)));
      if (!same) continue;
      if (remove) {
        list->items.erase(it);
        return nullptr;
      }
      return &*it;
    }
    if (remove) return nullptr;  // not in use already
    JsonValue entry;
    entry.type = Type::object;
    if (!standard) entry.add("mode", number_value(*mode));
    entry.add("channel", number_value(*number));
    list->items.push_back(std::move(entry));
    return &list->items.back();
  }

  // Members that describe the same bytes as the one just set give way to it.
  void siblings(JsonValue& parent, const std::string& parent_key, const std::string& key, JsonValue& node) {
    for (const RecordField& f : record_fields()) {
      if (f.key != key || doc_.find(f.section) != &parent) continue;
      for (const RecordField& g : record_fields()) {
        if (g.section == f.section && g.offset == f.offset && g.kind != f.kind) parent.erase(g.key);
      }
    }
    auto erase_all = [&](std::initializer_list<std::string_view> keys) {
      for (const std::string_view k : keys) parent.erase(k);
    };
    const bool side = parent_key == "tx" || parent_key == "rx";
    if (side && key == "mhz") erase_all({"code", "step_khz"});  // the step goes by the frequency
    if (side && key == "code") erase_all({"mhz"});
    if (side && key == "step_khz") erase_all({"code"});
    if (parent_key == "tone" && (key == "hz" || key == "code" || key == "value")) {
      if (parent.find("type") == nullptr) parent.add("type", JsonValue{});
      JsonValue* type = parent.find("type");
      const bool code_type = type->type == Type::string && (type->text == "digital" || type->text == "inverted");
      if (key == "hz") type->text = "frequency";
      if (key == "code" && !code_type) type->text = "digital";
      if (key == "value") type->text = "none";
      type->type = Type::string;
      for (const std::string_view k : {"hz", "code", "value"}) {
        if (k != key) parent.erase(k);
      }
    }
    if (key == "type" && node.type == Type::string && node.text == "none") erase_all({"hz", "code"});
    if (key == "programmed_date" && node.type != Type::null) {
      if (JsonValue* rev = doc_.find("software_revision"); rev && rev->type == Type::null) doc_.erase("software_revision");
    }
  }

  // The two modes of scan across modes share the bytes of the last radio-text line.
  void scan_modes_follow_text() {
    if (JsonValue* scan = doc_.find("scan")) {
      scan->erase("p1_across_modes_mode");
      scan->erase("p2_across_modes_mode");
    }
  }

  // Another band keeps the channels' frequencies in MHz: their codes are worked out again.
  void frequencies_stay() {
    JsonValue* list = doc_.find("channels");
    if (list == nullptr) return;
    for (JsonValue& ch : list->items) {
      for (const char* side : {"tx", "rx"}) {
        if (JsonValue* s = ch.find(side)) {
          const JsonValue* mhz = s->find("mhz");
          if (mhz && mhz->text != "0.00000") {
            s->erase("code");
            s->erase("step_khz");
          } else {
            s->erase("mhz");
            s->erase("step_khz");
          }
        }
      }
    }
  }

  JsonValue& doc_;
  std::string path_;
};

// A reason of the JSON reader without its line, which means nothing for a set.
std::string without_line(const std::string& reason) {
  if (!reason.starts_with("line ")) return reason;
  const auto colon = reason.find(": ");
  return colon == std::string::npos ? reason : reason.substr(colon + 2);
}

// A channel the assignments name but the radio is not given (one without a receive
// frequency): its bytes would change the file and show nowhere, neither in the report's
// JSON and CSV nor in the radio.
Reasons channels_not_given(const JsonValue& doc, const PersonalityRecord& record) {
  Reasons reasons;
  const JsonValue* list = doc.find("channels");
  if (list == nullptr) return reasons;
  const std::vector<ListedChannel> given = listed_channels(record);
  for (const JsonValue& entry : list->items) {
    const JsonValue* m = entry.find("mode");
    const JsonValue* c = entry.find("channel");
    const int mode = m ? static_cast<int>(whole_number(m->text).value_or(0)) : 0;
    const int number = c ? static_cast<int>(whole_number(c->text).value_or(0)) : 0;
    const bool listed = std::any_of(given.begin(), given.end(), [&](const ListedChannel& l) {
      return l.channel == number && l.mode == mode;
    });
    if (listed) continue;
    const std::string name = mode != 0 ? text_printf("channel[%d.%d]", mode, number)
                                       : text_printf("channel[%d]", number);
    reasons.push_back(name + ": not in use, so the radio would not be given it; set " + name +
                      ".rx.mhz as well");
  }
  return reasons;
}

}  // namespace

Reasons set_fields(PersonalityRecord& record, std::span<const std::string> assignments,
                   const ImportRules& rules) {
  JsonParse parsed = parse_json(json_text(record, ""));
  if (!parsed.ok) return {"the record cannot be written as JSON: " + parsed.error};
  JsonValue& doc = parsed.value;
  Reasons reasons;
  Setter setter(doc);
  for (const std::string& a : assignments) {
    // The assignment as typed, with no control character reaching the terminal.
    if (std::string error = setter.assign(a); !error.empty()) reasons.push_back(visible_file_name(error));
  }
  if (!reasons.empty()) return reasons;
  PersonalityRecord work = record;
  // Without their lines two reasons may read the same: each is said once.
  for (const std::string& r : import_json(doc, work, rules)) {
    std::string reason = without_line(r);
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(std::move(reason));
  }
  if (reasons.empty()) reasons = channels_not_given(doc, work);
  if (reasons.empty()) record = work;
  return reasons;
}
