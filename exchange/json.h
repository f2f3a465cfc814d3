// JSON values: a tree that a strict reader fills from a document, remembering the line and
// column of every value, and that a program builds to print (radioimage's decoded images).
// Text is kept as bytes: reading, each character U+0000 to U+00FF is one byte of the same
// number (the JSON form writes bytes above 127 that way) and a string holding any character
// beyond U+00FF is marked, since no text field can hold it; writing, a byte outside
// printable ASCII is escaped, so the output is plain ASCII. A number keeps the text it is
// written as.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JsonMember;

struct JsonValue {
  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  bool boolean = false;
  std::string text;         // a string's bytes, or a number as written
  bool wide = false;        // a string with a character beyond U+00FF
  std::vector<JsonValue> items;                              // array
  std::vector<JsonMember> members;  // object, in document order
  int line = 0;
  int column = 0;  // of the value's first character, counted in bytes from 1

  const JsonValue* find(std::string_view key) const;
  JsonValue* find(std::string_view key);
  bool erase(std::string_view key);
  // A member added at the end of an object; the value as it stands in the object.
  JsonValue& add(std::string key, JsonValue value);
  // An item added at the end of an array.
  JsonValue& push(JsonValue value);
  // Text of a scalar as a comparison shows it (a string without quotes; an object or an
  // array as json_text writes it).
  std::string scalar_text() const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Name of a type for a message: "a number", "an object", ...
const char* json_type_name(JsonValue::Type type);

struct JsonParse {
  bool ok = false;
  JsonValue value;
  int line = 0;        // of the error
  int column = 0;
  std::string error;   // empty when ok
};

// The whole text as one JSON value; nothing but white space may follow it. A key given
// twice in one object, nesting deeper than 64 levels and text that is not UTF-8 are errors.
JsonParse parse_json(std::string_view text);

// Values to build a tree with. A number that is not finite is null; `decimals` digits
// follow the point of a decimal number.
JsonValue json_null();
JsonValue json_bool(bool value);
JsonValue json_integer(std::int64_t value);
JsonValue json_number(double value, int decimals = 6);
JsonValue json_string(std::string value);
JsonValue json_object();
JsonValue json_array();

// Text of the value, pretty-printed with two-space indents (an array of scalars on one
// line), ending in a newline.
std::string json_text(const JsonValue& value);
