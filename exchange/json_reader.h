// A strict reader of JSON documents into a tree that remembers the line and column of every
// value.
// Text is kept as the bytes of a personality's text fields: each character U+0000 to U+00FF
// is one byte of the same number (the JSON form writes bytes above 127 that way); a string
// holding any character beyond U+00FF is marked, since no text field can hold it.
#pragma once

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
  void add(std::string key, JsonValue value);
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
