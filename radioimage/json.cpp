/*
 * Prints a Json tree as indented text and looks up values in it. Printing is one recursive walk
 * that appends to a single string: json_text starts it at indent zero and adds the final newline,
 * and scalar_text borrows it for values other than strings. Padding is written before the call for
 * a nested value, so that value begins right after its key.
 */
#include "radioimage/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"

namespace {

void put_string(std::string& out, const std::string& s) {
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Names come from the radio's character code and are plain ASCII; anything else is
        // escaped, so the output is always valid UTF-8.
        if (c < 0x20 || c >= 0x7F) out += text_printf("\\u%04x", static_cast<unsigned>(c));
        else out += ch;
    }
  }
  out += '"';
}

void put(std::string& out, const Json& v, int indent) {
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  switch (v.kind) {
    case Json::Kind::null: out += "null"; break;
    case Json::Kind::boolean: out += v.b ? "true" : "false"; break;
    case Json::Kind::integer: out += std::to_string(v.i); break;
    case Json::Kind::number:
      // JSON has no text for infinity or NaN, so both become null; 146.52 with four decimals
      // prints as 146.5200.
      if (std::isfinite(v.d)) out += text_printf("%.*f", v.decimals, v.d);
      else out += "null";
      break;
    case Json::Kind::string: put_string(out, v.s); break;
    case Json::Kind::object:
      if (v.members.empty()) { out += "{}"; break; }
      out += "{\n";
      for (std::size_t k = 0; k < v.members.size(); ++k) {
        out += pad;
        put_string(out, v.members[k].first);
        out += ": ";
        put(out, v.members[k].second, indent + 2);
        out += k + 1 < v.members.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<std::size_t>(indent), ' ') + "}";
      break;
    case Json::Kind::array: {
      if (v.items.empty()) { out += "[]"; break; }
      // Arrays of scalars (tracking points) stay on one line.
      bool flat = true;
      // One nested container, even an empty one, spreads the whole array over separate lines.
      for (const Json& item : v.items)
        if (item.kind == Json::Kind::object || item.kind == Json::Kind::array) flat = false;
      if (flat) {
        out += "[";
        for (std::size_t k = 0; k < v.items.size(); ++k) {
          if (k) out += ", ";
          put(out, v.items[k], indent);
        }
        out += "]";
        break;
      }
      out += "[\n";
      for (std::size_t k = 0; k < v.items.size(); ++k) {
        out += pad;
        put(out, v.items[k], indent + 2);
        out += k + 1 < v.items.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<std::size_t>(indent), ' ') + "]";
      break;
    }
  }
}


}  // namespace

// The first of two equal keys wins, since add appends without looking for duplicates. Adding a
// member can leave the returned pointer dangling.
const Json* Json::find(const std::string& key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

std::string Json::scalar_text() const {
  switch (kind) {
    case Kind::string: return s;
    case Kind::object:
    // Containers come back with json_text's final newline, which scalars do not have.
    case Kind::array: return json_text(*this);
    default: {
      std::string out;
      put(out, *this, 0);
      return out;
    }
  }
}

std::string json_text(const Json& value) {
  std::string out;
  put(out, value, 0);
  out += '\n';
  return out;
}
