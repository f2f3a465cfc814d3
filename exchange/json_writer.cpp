/*
 * Builds JsonValue nodes and turns a tree of them into indented JSON text. The json_ builders
 * return nodes by value; an object or array starts empty for the caller to fill. json_text hands
 * the root to put, which calls itself for nested values and appends to one output string, with
 * put_string quoting keys and string values alike. Numbers become text when their node is built,
 * so writing does no rounding.
 */
#include "exchange/json.h"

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

// Writes no indentation before the value and no line break after it; both are the caller's part.
// indent is that of the line the value starts on: members go two spaces deeper, and the closing
// bracket returns to indent.
void put(std::string& out, const JsonValue& v, int indent) {
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  switch (v.type) {
    case JsonValue::Type::null: out += "null"; break;
    case JsonValue::Type::boolean: out += v.boolean ? "true" : "false"; break;
    // Copied as it stands, without quotes, so text must already be a valid JSON number.
    case JsonValue::Type::number: out += v.text; break;
    case JsonValue::Type::string: put_string(out, v.text); break;
    case JsonValue::Type::object:
      if (v.members.empty()) { out += "{}"; break; }
      out += "{\n";
      for (std::size_t k = 0; k < v.members.size(); ++k) {
        out += pad;
        put_string(out, v.members[k].key);
        out += ": ";
        put(out, v.members[k].value, indent + 2);
        out += k + 1 < v.members.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<std::size_t>(indent), ' ') + "}";
      break;
    case JsonValue::Type::array: {
      if (v.items.empty()) { out += "[]"; break; }
      // Arrays of scalars (tracking points) stay on one line.
      bool flat = true;
      for (const JsonValue& item : v.items)
        if (item.type == JsonValue::Type::object || item.type == JsonValue::Type::array) flat = false;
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

JsonValue json_null() { return {}; }

JsonValue json_bool(bool value) {
  JsonValue v;
  v.type = JsonValue::Type::boolean;
  v.boolean = value;
  return v;
}

JsonValue json_integer(std::int64_t value) {
  JsonValue v;
  v.type = JsonValue::Type::number;
  v.text = std::to_string(value);
  return v;
}

JsonValue json_number(double value, int decimals) {
  // JSON has no form for infinity or NaN, so either becomes null. Otherwise 150.5 with 5 decimals
  // is kept as 150.50000.
  if (!std::isfinite(value)) return json_null();
  JsonValue v;
  v.type = JsonValue::Type::number;
  v.text = text_printf("%.*f", decimals, value);
  return v;
}

JsonValue json_string(std::string value) {
  JsonValue v;
  v.type = JsonValue::Type::string;
  v.text = std::move(value);
  return v;
}

JsonValue json_object() {
  JsonValue v;
  v.type = JsonValue::Type::object;
  return v;
}

JsonValue json_array() {
  JsonValue v;
  v.type = JsonValue::Type::array;
  return v;
}

// A string comes back as its raw bytes, without quotes or escapes; null, booleans and numbers come
// back as put writes them. An object or array goes through json_text and so ends in a line break.
std::string JsonValue::scalar_text() const {
  switch (type) {
    case Type::string: return text;
    case Type::object:
    case Type::array: return json_text(*this);
    default: {
      std::string out;
      put(out, *this, 0);
      return out;
    }
  }
}

std::string json_text(const JsonValue& value) {
  std::string out;
  put(out, value, 0);
  out += '\n';
  return out;
}
