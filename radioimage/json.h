// A small JSON value: enough to print a decoded image for scripts, to flatten it for a
// comparison, and to read it back in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct JsonMember;

struct Json {
  enum class Kind : std::uint8_t { null, boolean, integer, number, string, object, array };
  Kind kind = Kind::null;
  bool b = false;
  std::int64_t i = 0;
  double d = 0.0;
  int decimals = 6;  // digits printed after the point of a number
  std::string s;
  std::vector<JsonMember> members;  // object, in insertion order
  std::vector<Json> items;                            // array

  static Json null_value();
  static Json boolean(bool v);
  static Json integer(std::int64_t v);
  static Json number(double v, int decimals = 6);
  static Json string(std::string v);
  static Json object();
  static Json array();

  Json& add(std::string key, Json value);
  Json& push(Json value);
  // Member of an object, nullptr when there is none.
  const Json* find(const std::string& key) const;
  // Text of a scalar as the comparison shows it (a string without quotes).
  std::string scalar_text() const;
};

struct JsonMember {
  std::string first;
  Json second;
};

// Defined here, where JsonMember is complete.
inline Json Json::null_value() { return {}; }
inline Json Json::boolean(bool v) { Json j; j.kind = Kind::boolean; j.b = v; return j; }
inline Json Json::integer(std::int64_t v) { Json j; j.kind = Kind::integer; j.i = v; return j; }
inline Json Json::number(double v, int decimals) {
  Json j; j.kind = Kind::number; j.d = v; j.decimals = decimals; return j;
}
inline Json Json::string(std::string v) { Json j; j.kind = Kind::string; j.s = std::move(v); return j; }
inline Json Json::object() { Json j; j.kind = Kind::object; return j; }
inline Json Json::array() { Json j; j.kind = Kind::array; return j; }
inline Json& Json::add(std::string key, Json value) {
  members.push_back(JsonMember{std::move(key), std::move(value)});
  return members.back().second;
}
inline Json& Json::push(Json value) {
  items.push_back(std::move(value));
  return items.back();
}

// Text of the value, pretty-printed with two-space indents, ending in a newline.
std::string json_text(const Json& value);

