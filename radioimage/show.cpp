/*
 * Turns a decoded image into a JSON value or a text report, and lists what differs between two
 * images. The JSON builders in the first half serve report_json, and diff_images uses them again:
 * it decodes both images, walks the memory map of the first one's layout, builds the same JSON for
 * both sides of a differing region and compares the flattened fields. Where the fields of a
 * differing region come out equal, its raw bytes are printed instead. The text report reads the
 * decoded image directly and shares the flag table and the power helper with the JSON.
 */
#include "radioimage/show.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "common/text.h"

namespace {

const char* layout_name(Layout layout) {
  return layout == Layout::standard ? "standard" : "scan_system";
}

// The value is in tenths of a hertz for a frequency tone, so 1273 gives "hz" 127.3; the other
// types have no "hz" member. "hz" and "text" both follow from the value, and flatten skips them by
// these names, so a renamed member here has to be renamed there too.
JsonValue tone_json(ToneType type, int value) {
  JsonValue t = json_object();
  t.add("type", json_string(tone_type_name(type)));
  t.add("value", json_integer(value));
  if (type == ToneType::frequency) t.add("hz", json_number(value / 10.0, 1));
  t.add("text", json_string(tone_text(type, value)));
  return t;
}

// Zero stands for a frequency that is not programmed and becomes null. Five decimals are needed
// for the 6.25 kHz step, which is 0.00625 MHz.
JsonValue mhz_json(double mhz) { return mhz > 0.0 ? json_number(mhz, 5) : json_null(); }

bool transmits(const ChannelInfo& c) { return c.slot.tx_code != 0; }

// A null result means the channel does not transmit, whatever its Hi bit holds. Callers test for
// it before use: the JSON writes null and the text report "-".
const char* power_name(const ChannelInfo& c) {
  if (!transmits(c)) return nullptr;
  return (c.slot.tx_tone & TX_TONE_HI) != 0 ? "high" : "low";
}

// One row serves both outputs: `key` names the JSON member and `column` is the word in the text
// report. `get` is a plain function pointer, so the lambdas in the table cannot capture anything.
struct Flag {
  const char* key;
  const char* column;
  bool (*get)(const ChannelSlot&);
};

// The row order is the order of output in JSON and text. The tone words hold these bits beside the
// tone value, which is why the value is masked with TONE_VALUE_MASK where it is printed.
constexpr Flag FLAGS[] = {
    {"tne", "Tne", [](const ChannelSlot& s) { return (s.tx_tone & TX_TONE_TNE) != 0; }},
    {"hi", "Hi", [](const ChannelSlot& s) { return (s.tx_tone & TX_TONE_HI) != 0; }},
    {"qx_star", "Qx*", [](const ChannelSlot& s) { return (s.tx_tone & TX_TONE_QXSTAR) != 0; }},
    {"scn", "Scn", [](const ChannelSlot& s) { return (s.tx_tone & TX_TONE_SCN) != 0; }},
    {"lit", "Lit", [](const ChannelSlot& s) { return (s.rx_tone & RX_TONE_LIT) != 0; }},
    {"os", "Os", [](const ChannelSlot& s) { return (s.rx_tone & RX_TONE_OS) != 0; }},
    {"p47", "P47", [](const ChannelSlot& s) { return (s.rx_tone & RX_TONE_P47) != 0; }},
    {"ste", "Ste", [](const ChannelSlot& s) { return (s.rx_tone & RX_TONE_STE) != 0; }},
    {"st", "ST", [](const ChannelSlot& s) { return (s.slot_flags & SLOT_ST) != 0; }},
    {"txl", "Txl", [](const ChannelSlot& s) { return (s.slot_flags & SLOT_TXL) != 0; }},
};

// The field's own flag decides the JSON type, not its value: a number that happens to be 0 or 1
// stays a number.
JsonValue field_json(const FieldValue& f) {
  return f.flag ? json_bool(f.value != 0) : json_integer(static_cast<std::int64_t>(f.value));
}

// Where a reported field of the map stands among the others; a field not listed here
// comes after those that are, in the map's order.
constexpr std::string_view REPORT_ORDER[] = {
    "radio_type_code", "mode_count", "channels_per_mode", "channel_count",
    "power_up.programmed", "power_up.mode", "power_up.channel", "power_up.volume",
    "power_up.minimum_volume"};

// A key that is not listed gives the distance to the end, 9, which sorts after the listed ranks 0
// to 8.
std::size_t report_rank(std::string_view key) {
  const auto* at = std::find(std::begin(REPORT_ORDER), std::end(REPORT_ORDER), key);
  return static_cast<std::size_t>(at - std::begin(REPORT_ORDER));
}

// The reported fields as members: "key" on the object itself, "group.key" in the member
// object `group`. Members without a group come first; `between` is called after them.
template <typename Between>
void add_fields(JsonValue& j, std::vector<FieldValue> fields, Between between) {
  // The sort has to be stable: unlisted fields share rank 9 and would otherwise lose the map's
  // order. `fields` is a copy, so the decoded image keeps its own order.
  std::stable_sort(fields.begin(), fields.end(), [](const FieldValue& a, const FieldValue& b) {
    return report_rank(a.key) < report_rank(b.key);
  });
  // A vector of pairs, not a map, so that groups come out in the order in which their first field
  // appeared and not alphabetically.
  std::vector<std::pair<std::string, JsonValue>> groups;
  for (const FieldValue& f : fields) {
    // The split is at the first dot: "power_up.volume" becomes member "volume" of the object
    // "power_up". A key without a dot goes straight onto the object.
    const std::size_t dot = f.key.find('.');
    if (dot == std::string_view::npos) {
      j.add(std::string(f.key), field_json(f));
      continue;
    }
    const std::string group(f.key.substr(0, dot));
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
    // The iterator is taken again from insert, because growing the vector may invalidate the old
    // one.
    if (it == groups.end()) it = groups.insert(groups.end(), {group, json_object()});
    it->second.add(std::string(f.key.substr(dot + 1)), field_json(f));
  }
  between(j);
  // The groups follow whatever `between` added, so in the header "serial" stands before
  // "power_up". Their values are moved out, this being their last use.
  for (auto& [name, members] : groups) j.add(name, std::move(members));
}

// diff_images compares two of these objects, so a member added here also shows up as a line of the
// diff.
JsonValue header_json(const DecodedImage& r) {
  const HeaderInfo& h = r.header;
  JsonValue j = json_object();
  j.add("image_mark_ok", json_bool(h.mark_ok));
  // A byte outside 20h-7Eh is shown as "?", and the two comparisons work whether char is signed or
  // not. Two different unprintable letters therefore look alike here, and the diff falls back on
  // raw bytes if no other header field differs.
  j.add("band_letter", json_string(std::string(1, h.band_letter >= 0x20 && h.band_letter < 0x7F
                                                     ? h.band_letter : '?')));
  // `info` stays null without a band, and "split" is then null like "band".
  const BandInfo* info = h.band ? band_info(*h.band) : nullptr;
  j.add("band", h.band ? json_integer(*h.band) : json_null());
  j.add("split", info ? json_string(std::string(info->label) + " " + info->range + " MHz")
                      : json_null());
  j.add("radio_type", json_string(radio_kind_name(h.type)));
  add_fields(j, h.fields, [](JsonValue& o) {
    // The memory holds no serial number; the field is there so that scripts need not guess.
    o.add("serial", json_null());
  });
  j.add("programmed_date", h.programmed_date.empty() ? json_null()
                                                    : json_string(h.programmed_date));
  // Three outcomes: true, false, or null where the decoder left the result unset.
  j.add("checksum_ok", h.checksum_ok ? json_bool(*h.checksum_ok) : json_null());
  return j;
}

// Entry after entry of a region the map reports fields of.
JsonValue region_json(const DecodedImage::RegionValues& region) {
  // The entries are an array in the report, counted from 0 by a JSON reader; diff_images renumbers
  // them from 1 for its lines.
  JsonValue entries = json_array();
  for (const std::vector<FieldValue>& entry : region.entries) {
    JsonValue e = json_object();
    add_fields(e, entry, [](JsonValue&) {});
    entries.push(std::move(e));
  }
  return entries;
}

// "mode" is present in the Scan/System layout alone. When the diff compares channels of two
// layouts, that member shows "(none)" on the Standard side.
JsonValue channel_json(const ChannelInfo& c, Layout layout) {
  JsonValue j = json_object();
  if (layout == Layout::scan_system) j.add("mode", json_integer(c.mode));
  j.add("channel", json_integer(c.channel));
  j.add("block", json_integer(c.block));
  j.add("in_use", json_bool(c.in_use));
  j.add("name", json_string(c.name));
  j.add("tx_code", json_integer(c.slot.tx_code));
  j.add("rx_code", json_integer(c.slot.rx_code));
  j.add("tx_mhz", mhz_json(c.tx_mhz));
  j.add("rx_mhz", mhz_json(c.rx_mhz));
  j.add("tx_step_6k25", json_bool((c.slot.slot_flags & SLOT_TX_6K25) != 0));
  j.add("rx_step_6k25", json_bool((c.slot.slot_flags & SLOT_RX_6K25) != 0));
  // The type is worked out from the whole slot, while the value needs the flag bits masked off the
  // tone word first.
  j.add("tx_tone", tone_json(tx_tone_type(c.slot), c.slot.tx_tone & TONE_VALUE_MASK));
  j.add("rx_tone", tone_json(rx_tone_type(c.slot), c.slot.rx_tone & TONE_VALUE_MASK));
  const char* power = power_name(c);
  j.add("power", power ? json_string(power) : json_null());
  JsonValue flags = json_object();
  for (const Flag& f : FLAGS) flags.add(f.key, json_bool(f.get(c.slot)));
  j.add("flags", std::move(flags));
  j.add("cct", json_integer(c.slot.cct));
  JsonValue levels = json_object();
  levels.add("high_power", json_integer(c.levels.high_power));
  levels.add("low_power", json_integer(c.levels.low_power));
  levels.add("modulation", json_integer(c.levels.modulation));
  levels.add("squelch", json_integer(c.levels.squelch));
  j.add("levels", std::move(levels));
  // Channel fields from the map may be grouped as well: "changed_by_hand.high_power" ends up as
  // "high_power" in the object "changed_by_hand".
  add_fields(j, c.fields, [](JsonValue&) {});
  j.add("checksum_ok", json_bool(c.checksum_ok));
  return j;
}

JsonValue tracking_json(const TrackingInfo& t) {
  JsonValue j = json_object();
  j.add("present", json_bool(t.present));
  j.add("complete", json_bool(t.complete));
  j.add("checksum_ok", json_bool(t.checksum_ok));
  // TRACKING_QUANTITIES and t.points share the index q, so the two must list the quantities in the
  // same order.
  for (std::size_t q = 0; q < TRACKING_QUANTITIES.size(); ++q) {
    JsonValue points = json_array();
    for (const int p : t.points[q]) points.push(json_integer(p));
    j.add(std::string(TRACKING_QUANTITIES[q].name), std::move(points));
  }
  return j;
}

// Mode 0 stands for a channel without a mode: "channel 2" instead of "mode 1 channel 2".
std::string channel_label(const ChannelInfo& c) {
  return c.mode ? text_printf("mode %d channel %d", c.mode, c.channel)
                : text_printf("channel %d", c.channel);
}

// Five decimals make "869.98750" nine characters, the width of the frequency columns in the text
// report.
std::string mhz_text(double mhz) { return mhz > 0.0 ? text_printf("%.5f", mhz) : "-"; }

// --- diff -----------------------------------------------------------------------------

// A JSON object flattened into "key.sub" -> value text, in order.
void flatten(const JsonValue& v, const std::string& prefix,
             std::vector<std::pair<std::string, std::string>>& out) {
  // Recursion joins the names with dots, so "volume" inside "power_up" becomes "power_up.volume";
  // the top level has an empty prefix and gets no leading dot. An empty object yields no pairs,
  // which the diff relies on for a channel that one image lacks.
  if (v.type == JsonValue::Type::object) {
    for (const auto& [k, m] : v.members) {
      if (k == "text" || k == "hz") continue;  // the same as the value, said again
      flatten(m, prefix.empty() ? k : prefix + "." + k, out);
    }
    return;
  }
  // An array becomes one pair with its items joined by spaces, so one changed tracking point
  // prints the whole row, as in "92 104 118 -> 1 104 118". Items are taken as scalars; arrays of
  // objects have to be turned into numbered members first, as region_values does.
  if (v.type == JsonValue::Type::array) {
    std::string t;
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      if (i > 0) t += ' ';
      t += v.items[i].scalar_text();
    }
    out.emplace_back(prefix, t);
    return;
  }
  out.emplace_back(prefix, v.scalar_text());
}

// Lines "  key: A -> B" for the fields of two objects that differ; a field only one side
// has shows "(none)" on the other.
int diff_fields(const JsonValue& a, const JsonValue& b, std::string& out, const std::string& indent) {
  // The vectors keep the order of the fields for printing, and the map `mb` is there for lookup by
  // key. The result is the number of lines written, and callers take 0 as the sign to print raw
  // bytes.
  std::vector<std::pair<std::string, std::string>> fa, fb;
  flatten(a, "", fa);
  flatten(b, "", fb);
  std::map<std::string, std::string> mb(fb.begin(), fb.end());
  std::set<std::string> seen;
  int n = 0;
  for (const auto& [k, va] : fa) {
    seen.insert(k);
    const auto it = mb.find(k);
    const std::string vb = it == mb.end() ? "(none)" : it->second;
    // The values are compared as printed text, so numbers that agree in their printed digits count
    // as equal.
    if (va != vb) {
      out += indent + k + ": " + va + " -> " + vb + "\n";
      ++n;
    }
  }
  // The second pass picks up fields that `b` has and `a` lacks; `seen` keeps the shared ones from
  // being printed twice.
  for (const auto& [k, vb] : fb)
    if (!seen.count(k)) {
      out += indent + k + ": (none) -> " + vb + "\n";
      ++n;
    }
  return n;
}

// Runs of differing addresses in [from, to): "0642h-0645h: 00 00 -> 12 34".
std::string byte_runs(const RadioImage& a, const RadioImage& b, std::size_t from, std::size_t to,
                      const std::string& indent) {
  std::string out;
  constexpr std::size_t MAX_SHOWN = 8;  // bytes of a run printed before "..."
  std::size_t i = from;
  while (i < to) {
    // An equal byte ends a run, so differences at 0642h and 0644h with 0643h equal give two lines.
    if (a[i] == b[i]) { ++i; continue; }
    std::size_t j = i;
    while (j < to && a[j] != b[j]) ++j;
    std::string left, right;
    // A run of ten bytes prints eight pairs and then "...", while the address range before them
    // still covers the ten.
    for (std::size_t k = i; k < j && k < i + MAX_SHOWN; ++k) {
      left += text_printf("%s%02X", k == i ? "" : " ", static_cast<unsigned>(a[k]));
      right += text_printf("%s%02X", k == i ? "" : " ", static_cast<unsigned>(b[k]));
    }
    if (j - i > MAX_SHOWN) { left += " ..."; right += " ..."; }
    // `j` is one past the run, hence j - 1 for the last address. A run of one byte shows a single
    // address.
    out += j - i == 1 ? indent + text_printf("%04zXh: ", i)
                      : indent + text_printf("%04zXh-%04zXh: ", i, j - 1);
    out += left + " -> " + right + "\n";
    i = j;
  }
  return out;
}

int count_differing(const RadioImage& a, const RadioImage& b, std::size_t from, std::size_t to) {
  int n = 0;
  // The comparison adds 0 or 1, and `to` itself is not counted. An empty range gives 0.
  for (std::size_t i = from; i < to; ++i) n += a[i] != b[i];
  return n;
}

// Gives, for example, mode 1 channel 2 (block 2) "WORKS 2"; without a name both quotes are left
// out.
std::string channel_heading(const ChannelInfo& c) {
  return text_printf("%s (block %d)%s%s%s", channel_label(c).c_str(), c.block,
                     c.name.empty() ? "" : " \"", c.name.c_str(), c.name.empty() ? "" : "\"");
}

// The marks of levels changed by hand that differ, by name, one line a channel block and
// level: "mode 1 channel 3 (block 3) "WORKS 3": changed_by_hand.squelch: false -> true".
std::string mark_lines(const RadioImage& a, const DecodedImage& ra, const RadioImage& b,
                       const DecodedImage& rb, const std::string& indent) {
  // The second image is entered first so that the first image's channel overwrites it where both
  // have the block. That matches the heading choice in diff_images. The pointers refer into `ra`
  // and `rb`, which outlive the map.
  std::map<int, const ChannelInfo*> channels;
  for (const DecodedImage* r : {&rb, &ra})
    for (const ChannelInfo& c : r->channels) channels[c.block] = &c;
  struct Kind {
    Region region;
    std::string_view key;
  } const kinds[] = {{marks::squelch, SQUELCH_MARK_KEY}, {marks::low_power, LOW_POWER_MARK_KEY}};
  std::string out;
  // Blocks count from 1 and a mark byte serves eight of them. The squelch table's length bounds
  // the loop for both kinds, so the low-power table has to be at least as long.
  for (std::size_t k = 1; k <= 8 * marks::squelch.size; ++k) {
    for (const Kind& kind : kinds) {
      const std::size_t at = marks::byte_of(kind.region, k);
      const std::uint8_t bit = marks::bit_of(k);
      const bool was = (a[at] & bit) != 0, is = (b[at] & bit) != 0;
      if (was == is) continue;
      // The tables can have bits for blocks beyond the channels in use, so a changed mark may have
      // no channel to name.
      const auto c = channels.find(static_cast<int>(k));
      const std::string where = c != channels.end()
                                    ? channel_heading(*c->second)
                                    : text_printf("block %zu (no channel in either image)", k);
      out += indent + where + ": " + std::string(kind.key) + ": " + (was ? "true" : "false") +
             " -> " + (is ? "true" : "false") + "\n";
    }
  }
  return out;
}

}  // namespace

JsonValue report_json(const DecodedImage& r, const std::string& file) {
  JsonValue j = json_object();
  j.add("file", json_string(file));
  j.add("layout", json_string(layout_name(r.layout)));
  j.add("layout_from", json_string(r.layout_reason));
  j.add("header", header_json(r));
  JsonValue channels = json_array();
  for (const ChannelInfo& c : r.channels) channels.push(channel_json(c, r.layout));
  j.add("channels", std::move(channels));
  // A region's entries become a member of the top object under the region's key, so that key has
  // to differ from the fixed names used here.
  for (const DecodedImage::RegionValues& region : r.regions)
    j.add(std::string(region.key), region_json(region));
  j.add("tracking", tracking_json(r.tracking));
  // The array is added even when it is empty, so a script can loop over it without checking first.
  JsonValue notes = json_array();
  for (const std::string& n : r.notes) notes.push(json_string(n));
  j.add("notes", std::move(notes));
  return j;
}

// The labels are padded by hand to 18 columns, and the tests search for them with that padding.
// They also take the first blank line as the start of the channel table, so the header lines must
// not contain one.
std::string report_text(const DecodedImage& r, const std::string& file) {
  const HeaderInfo& h = r.header;
  std::string out;
  out += text_printf("Image:            %s\n", file.c_str());
  out += text_printf("Layout:           %s (from the %s)\n",
                     r.layout == Layout::standard ? "Standard" : "Scan/System",
                     r.layout_reason.c_str());
  // Without a known band the letter is printed as hex. The cast through unsigned char keeps a byte
  // such as F0h from being sign-extended to FFFFFFF0h.
  const BandInfo* info = h.band ? band_info(*h.band) : nullptr;
  if (info)
    out += text_printf("Band:             %c (band %d, %s %s MHz)\n", h.band_letter, *h.band,
                       info->label, info->range);
  else
    out += text_printf("Band:             not a band letter (%02Xh)\n",
                       static_cast<unsigned>(static_cast<unsigned char>(h.band_letter)));
  out += text_printf("Radio type:       %s (header byte 4: %d)\n", radio_kind_name(h.type),
                     h.type_code);
  if (r.layout == Layout::standard)
    out += text_printf("Channels:         %d\n", h.channel_count);
  else
    out += text_printf("Modes:            %d of %d channels\n", h.mode_count, h.channels_per_mode);
  out += "Serial number:    not held in the radio's memory\n";
  if (r.layout == Layout::standard)
    out += text_printf("Power-up:         %s, channel %d, volume %d (minimum %d)\n",
                       h.power_up_programmed ? "programmed" : "selected channel",
                       h.power_up_channel, h.power_up_volume, h.minimum_volume);
  else
    out += text_printf("Power-up:         %s, mode %d channel %d, volume %d (minimum %d)\n",
                       h.power_up_programmed ? "programmed" : "selected channel",
                       h.power_up_mode, h.power_up_channel, h.power_up_volume, h.minimum_volume);
  // A valid date comes first; bytes that are present but give no date point to the notes; no date
  // bytes at all read as "never".
  out += text_printf("Programmed:       %s\n",
                     !h.programmed_date.empty() ? h.programmed_date.c_str()
                     : !h.date_bytes.empty()    ? "not a date (see Notes)"
                                                : "never");

  // One line a channel within 80 columns; its flags and a wrong checksum, when there are
  // any, on a second line below the name.
  out += "\n";
  // The widths here must match the row formats below. A full Scan/System row takes 79 columns: 7
  // for mode and channel, 9 for the name, 10 and 10 for the frequencies, 9 and 9 for the tones, 5
  // for power, and five numbers of 4.
  out += r.layout == Layout::standard ? text_printf("%4s", "Ch") : text_printf("%-4s %2s", "Mode", "Ch");
  out += text_printf(" %-8s %-9s %-9s %-8s %-8s %-4s %3s %3s %3s %3s %3s\n", "Name", "Transmit",
                     "Receive", "TX tone", "RX tone", "Pwr", "cct", "HP", "LP", "Mod", "Sq");
  // The column where the name starts: 4 + 1 in the Standard layout, 4 + 1 + 2 + 1 with a mode. The
  // second line is indented by it.
  const int name_column = r.layout == Layout::standard ? 5 : 8;
  for (const ChannelInfo& c : r.channels) {
    if (r.layout == Layout::standard) out += text_printf("%4d", c.channel);
    else out += text_printf("%4d %2d", c.mode, c.channel);
    std::string notes;
    // An unused channel shows just its name, but a wrong checksum is still reported for it below.
    if (!c.in_use) {
      out += text_printf(" %-8s (not in use)\n", c.name.c_str());
    } else {
      for (const Flag& f : FLAGS)
        if (f.get(c.slot)) notes += std::string(notes.empty() ? "flags: " : " ") + f.column;
      const char* power = power_name(c);
      out += text_printf(" %-8s %-9s %-9s %-8s %-8s %-4s %3d %3d %3d %3d %3d\n",
                         c.name.c_str(), mhz_text(c.tx_mhz).c_str(), mhz_text(c.rx_mhz).c_str(),
                         tone_text(tx_tone_type(c.slot), c.slot.tx_tone & TONE_VALUE_MASK).c_str(),
                         tone_text(rx_tone_type(c.slot), c.slot.rx_tone & TONE_VALUE_MASK).c_str(),
                         power ? power : "-", c.slot.cct, c.levels.high_power, c.levels.low_power,
                         c.levels.modulation, c.levels.squelch);
    }
    // Joined to flags it reads "flags: Hi; checksum wrong", and alone "checksum wrong".
    if (!c.checksum_ok) notes += std::string(notes.empty() ? "" : "; ") + "checksum wrong";
    if (!notes.empty()) out += std::string(static_cast<std::size_t>(name_column), ' ') + notes + "\n";
  }

  out += "\nTracking data (low, medium, high point):\n";
  for (std::size_t q = 0; q < TRACKING_QUANTITIES.size(); ++q)
    out += text_printf("  %-24s %3d %3d %3d\n", std::string(TRACKING_QUANTITIES[q].label).c_str(),
                       r.tracking.points[q][0], r.tracking.points[q][1], r.tracking.points[q][2]);
  if (!r.notes.empty()) {
    out += "\nNotes:\n";
    for (const std::string& n : r.notes) out += "  " + n + "\n";
  }
  return out;
}

ImageDiff diff_images(const RadioImage& a, const std::string& name_a, const RadioImage& b,
                      const std::string& name_b) {
  ImageDiff d;
  d.differing_bytes = count_differing(a, b, 0, IMAGE_SIZE);
  // Equal images return with an empty text and are not decoded. The fuzz target checks that the
  // text is empty exactly when the count is 0.
  if (d.differing_bytes == 0) return d;
  const DecodedImage ra = decode_image(a);
  const DecodedImage rb = decode_image(b);
  // A reference into the result, so the helpers append to it directly. The two name lines already
  // make the text non-empty once a byte differs.
  std::string& out = d.text;
  out += text_printf("--- %s\n+++ %s\n", name_a.c_str(), name_b.c_str());
  if (ra.layout != rb.layout)
    out += text_printf("layout: %s -> %s\n", layout_name(ra.layout), layout_name(rb.layout));

  // The mark bytes can be named only if both images share a layout and both keep marks there;
  // otherwise they are compared like other bytes.
  const bool marks_in_both = ra.layout == rb.layout && keeps_level_marks(a, ra.layout) &&
                             keeps_level_marks(b, rb.layout);

  // Regions of the first image's map, with the decoded fields where there are some.
  for (const MapEntry& e : memory_map(ra.layout)) {
    // The ranges come from the first image's map, even when the second image has another layout.
    // Equal bytes skip the region before its fields are looked at.
    const std::size_t from = e.region.offset, to = e.region.end();
    const int n = count_differing(a, b, from, to);
    if (n == 0) continue;
    out += text_printf("%s (%04zXh-%04zXh): %d byte%s differ%s\n", e.name, from, to - 1, n,
                       n == 1 ? "" : "s", n == 1 ? "s" : "");
    // A region's reported fields, entry by entry ("3.home_channel").
    const auto region_values = [&](const DecodedImage& r) {
      // Entries are numbered from 1. A region without reported fields gives an empty object, so
      // its comparison finds nothing and the bytes are printed.
      JsonValue j = json_object();
      for (const DecodedImage::RegionValues& v : r.regions) {
        if (v.key != e.report) continue;
        const JsonValue entries = region_json(v);
        for (std::size_t i = 0; i < entries.items.size(); ++i)
          j.add(std::to_string(i + 1), entries.items[i]);
      }
      return j;
    };
    if (e.kind == RegionKind::header) {
      if (diff_fields(header_json(ra), header_json(rb), out, "  ") == 0)
        out += byte_runs(a, b, from, to, "  ");
    } else if (e.kind == RegionKind::tracking) {
      if (diff_fields(tracking_json(ra.tracking), tracking_json(rb.tracking), out, "  ") == 0)
        out += byte_runs(a, b, from, to, "  ");
    } else if (e.kind == RegionKind::channels) {
      // Channel by channel, over the blocks either image counts; a block that only one of
      // them uses is shown whole.
      std::map<int, const ChannelInfo*> ca, cb;
      for (const ChannelInfo& c : ra.channels) ca[c.block] = &c;
      for (const ChannelInfo& c : rb.channels) cb[c.block] = &c;
      // The loop index is the same block number that ChannelInfo carries: a region 0020h-061Fh
      // covers blocks 1 to 48.
      for (std::size_t k = from / BLOCK_SIZE; k < to / BLOCK_SIZE; ++k) {
        const std::size_t start = k * BLOCK_SIZE;
        if (count_differing(a, b, start, start + BLOCK_SIZE) == 0) continue;
        const auto ia = ca.find(static_cast<int>(k));
        const auto ib = cb.find(static_cast<int>(k));
        const ChannelInfo* pa = ia == ca.end() ? nullptr : ia->second;
        const ChannelInfo* pb = ib == cb.end() ? nullptr : ib->second;
        // The first image names the channel when both have one; null here means that neither image
        // counts the block.
        const ChannelInfo* label = pa ? pa : pb;
        if (label == nullptr) {
          out += text_printf("  block %zu (no channel in either image)\n", k);
          // A Standard radio with fewer channels keeps the marks in this block's last bytes.
          const bool holds_marks = marks_in_both && start < marks::both.offset &&
                                   marks::both.end() <= start + BLOCK_SIZE;
          if (!holds_marks) {
            out += byte_runs(a, b, start, start + BLOCK_SIZE, "    ");
            continue;
          }
          // The marks are cut out of the raw dump and printed by name instead. With marks at
          // 0694h-069Fh in the block 0680h-069Fh, the first call covers 0680h-0693h and the second
          // gets an empty range, which prints nothing.
          out += byte_runs(a, b, start, marks::both.offset, "    ");
          out += byte_runs(a, b, marks::both.end(), start + BLOCK_SIZE, "    ");
          out += mark_lines(a, ra, b, rb, "    ");
          continue;
        }
        out += "  " + channel_heading(*label) + "\n";
        // An empty object stands in for the missing channel, so the other side's fields are listed
        // against "(none)".
        const JsonValue ja = pa ? channel_json(*pa, ra.layout) : json_object();
        const JsonValue jb = pb ? channel_json(*pb, rb.layout) : json_object();
        if (diff_fields(ja, jb, out, "    ") == 0)
          out += byte_runs(a, b, start, start + BLOCK_SIZE, "    ");
      }
    } else if (marks_in_both && from == marks::both.offset && to == marks::both.end()) {
      // Reached where the map gives the marks a region of their own, and not as the tail of a
      // channel block.
      out += mark_lines(a, ra, b, rb, "  ");
    } else if (diff_fields(region_values(ra), region_values(rb), out, "  ") == 0) {
      out += byte_runs(a, b, from, to, "  ");
    }
  }
  return d;
}
