/*
 * Reads JSON text by recursive descent into a JsonValue tree, and holds the tree's small lookup
 * and building methods. value() looks at one character and hands over to the reader for that kind,
 * which calls value() again for nested ones. All of them move the shared position at_ forward and
 * return false on failure; the first message is kept and the callers just unwind. White space is
 * skipped between tokens by space(), which also keeps the line count.
 */
#include "exchange/json.h"

#include <cstdint>

namespace {

// Bounds the recursion, so that a text of endless opening brackets ends in an error and not in a
// full stack. The root has depth 0, and a value at depth 65 is refused.
constexpr int MAX_DEPTH = 64;

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  JsonParse run() {
    JsonParse out;
    space();
    if (!value(out.value, 0)) return fail_result();
    space();
    // Catches what the readers leave behind: "01" is read as the number 0, and the 1 is reported
    // here.
    if (at_ != s_.size()) {
      error_ = "text after the end of the document";
      return fail_result();
    }
    out.ok = true;
    return out;
  }

 private:
  JsonParse fail_result() const {
    // A fresh result, so the partly built tree is not handed out along with the error.
    JsonParse out;
    out.line = error_line_;
    out.column = error_column_;
    out.error = error_;
    return out;
  }
  // Column of the byte at `at`, counted from 1 on its line.
  int column(std::size_t at) const { return static_cast<int>(at - line_start_) + 1; }
  bool fail(std::string message) { return fail_at(std::move(message), line_, column(at_)); }
  bool fail_at(std::string message, int line, int col) {
    // The first failure wins, as it is the closest to the cause; a later one cannot replace its
    // text or position.
    if (error_.empty()) {
      error_ = std::move(message);
      error_line_ = line;
      error_column_ = col;
    }
    return false;
  }
  void space() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at_;
      // The one place where lines are counted. That is enough because a raw newline inside a
      // string is refused and no other token can hold one.
      if (c == '\n') {
        ++line_;
        line_start_ = at_;
      }
    }
  }
  bool literal(std::string_view word) {
    // Near the end of the text substr() gives fewer characters, which simply do not match. Letters
    // after the word, as in "nullx", are left for the caller to refuse.
    if (s_.substr(at_, word.size()) != word) return fail("not a JSON value");
    at_ += word.size();
    return true;
  }

  // Expects a fresh `v` and white space already skipped, as the position noted here is that of the
  // value's first character.
  bool value(JsonValue& v, int depth) {
    if (depth > MAX_DEPTH) return fail("nested too deeply");
    v.line = line_;
    v.column = column(at_);
    if (at_ >= s_.size()) return fail("the document ends early");
    const char c = s_[at_];
    switch (c) {
      case '{': return object(v, depth);
      case '[': return array(v, depth);
      case '"': v.type = JsonValue::Type::string; return string(v.text, v.wide);
      case 't': v.type = JsonValue::Type::boolean; v.boolean = true; return literal("true");
      // The flag is not set, since a fresh JsonValue already holds false.
      case 'f': v.type = JsonValue::Type::boolean; return literal("false");
      case 'n': v.type = JsonValue::Type::null; return literal("null");
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        return fail("not a JSON value");
    }
  }

  bool object(JsonValue& v, int depth) {
    v.type = JsonValue::Type::object;
    ++at_;
    space();
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      space();
      if (at_ >= s_.size() || s_[at_] != '"') return fail("a key in quotes expected");
      std::string key;
      bool wide = false;
      // Kept because string() moves past the key; a repeated key is then reported where it starts.
      const int key_line = line_, key_column = column(at_);
      if (!string(key, wide)) return false;
      if (v.find(key) != nullptr) return fail_at("key \"" + key + "\" given twice", key_line, key_column);
      space();
      if (at_ >= s_.size() || s_[at_] != ':') return fail("':' expected after a key");
      ++at_;
      space();
      // The member is added empty and filled in place. The reference to it stays good, since
      // nested values grow their own lists and not this one.
      v.add(std::move(key), JsonValue{});
      if (!value(v.members.back().value, depth + 1)) return false;
      space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        // The loop then demands another key, so a comma before the closing brace is an error.
        continue;
      }
      if (at_ < s_.size() && s_[at_] == '}') {
        ++at_;
        return true;
      }
      return fail("',' or '}' expected");
    }
  }

  bool array(JsonValue& v, int depth) {
    v.type = JsonValue::Type::array;
    ++at_;
    space();
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      space();
      // Filled in place like an object's member. After a comma value() must find a value, so
      // "[1,]" fails at the bracket.
      v.items.emplace_back();
      if (!value(v.items.back(), depth + 1)) return false;
      space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == ']') {
        ++at_;
        return true;
      }
      return fail("',' or ']' expected");
    }
  }

  bool digits() {
    const std::size_t start = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    return at_ > start;
  }

  bool number(JsonValue& v) {
    v.type = JsonValue::Type::number;
    const std::size_t start = at_;
    if (s_[at_] == '-') ++at_;
    // A leading zero stands alone, so digits after it are not taken as part of the number.
    if (at_ < s_.size() && s_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("not a number");
    }
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) return fail("not a number");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return fail("not a number");
    }
    // The text is kept instead of a converted value, so 1.50 stays 1.50 and no digits are lost
    // before the user of the value picks a type.
    v.text = std::string(s_.substr(start, at_ - start));
    return true;
  }

  // Returns -1 when fewer than four characters remain or one is not a hex digit. The four digits
  // 00e9 give 233.
  int hex4() {
    if (at_ + 4 > s_.size()) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else return -1;
    }
    return v;
  }

  // One character of a personality's text: U+0000..U+00FF as its byte; any other marks the
  // string as holding characters no text field can keep (shown as '?').
  static void put(std::string& out, bool& wide, std::uint32_t cp) {
    if (cp <= 0xFF) {
      out += static_cast<char>(static_cast<unsigned char>(cp));
    } else {
      out += '?';
      wide = true;
    }
  }

  // Appends to `out` and only ever sets `wide`, so both must start empty and false. On success at_
  // stands after the closing quote.
  bool string(std::string& out, bool& wide) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= s_.size()) return fail("a string is not closed");
      const auto c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return fail("a control character inside a string");
      if (c == '\\') {
        ++at_;
        if (at_ >= s_.size()) return fail("a string is not closed");
        const char e = s_[at_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            int cp = hex4();
            if (cp < 0) return fail("a \\u escape needs four hex digits");
            if (cp >= 0xD800 && cp <= 0xDBFF) {  // a surrogate pair: beyond U+FFFF
              if (at_ + 2 > s_.size() || s_[at_] != '\\' || s_[at_ + 1] != 'u')
                return fail("a lone surrogate in a \\u escape");
              at_ += 2;
              const int low = hex4();
              // Also catches a failed hex4(), since -1 is below 0xDC00.
              if (low < 0xDC00 || low > 0xDFFF) return fail("a lone surrogate in a \\u escape");
              // The exact character is not worked out: any pair lies beyond U+00FF, and put()
              // treats all of those alike.
              cp = 0x10000;
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
              return fail("a lone surrogate in a \\u escape");
            }
            put(out, wide, static_cast<std::uint32_t>(cp));
            break;
          }
          default: return fail("an unknown escape in a string");
        }
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      // UTF-8: the lead byte gives the length; overlong forms and surrogates are refused.
      int length = 0;
      std::uint32_t cp = 0;
      // The mask keeps the lead byte's share of the bits. For C3 A9, C3 gives 3, and (3 << 6) |
      // 0x29 is 0xE9, which put() stores as one byte.
      if ((c & 0xE0) == 0xC0) { length = 2; cp = c & 0x1Fu; }
      else if ((c & 0xF0) == 0xE0) { length = 3; cp = c & 0x0Fu; }
      else if ((c & 0xF8) == 0xF0) { length = 4; cp = c & 0x07u; }
      else return fail("a string that is not UTF-8");
      // Must come before the loop, which reads the following bytes without testing for the end.
      if (at_ + static_cast<std::size_t>(length) > s_.size()) return fail("a string that is not UTF-8");
      for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(s_[at_ + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) return fail("a string that is not UTF-8");
        cp = (cp << 6) | (b & 0x3Fu);
      }
      // The least character each length may hold, indexed by length. C0 80 decodes to 0, below the
      // 0x80 for two bytes, and is refused as overlong.
      static constexpr std::uint32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < LEAST[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return fail("a string that is not UTF-8");
      at_ += static_cast<std::size_t>(length);
      put(out, wide, cp);
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;  // where the line of at_ begins
  int error_line_ = 0, error_column_ = 0;
  std::string error_;
};

}  // namespace

// Gives the first match in document order, or null. The pointer is good until members are added to
// or erased from this object.
const JsonValue* JsonValue::find(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

JsonValue* JsonValue::find(std::string_view key) {
  for (auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

// Does not look for the key first, so a program building a tree must avoid duplicates itself. The
// reference lasts until the member list changes again.
JsonValue& JsonValue::add(std::string key, JsonValue value) {
  members.push_back(JsonMember{std::move(key), std::move(value)});
  return members.back().value;
}

JsonValue& JsonValue::push(JsonValue value) {
  items.push_back(std::move(value));
  return items.back();
}

// Removes the first match and keeps the order of the rest. It returns at once because the iterator
// is no longer valid after the erase.
bool JsonValue::erase(std::string_view key) {
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->key == key) {
      members.erase(it);
      return true;
    }
  }
  return false;
}

const char* json_type_name(JsonValue::Type type) {
  switch (type) {
    case JsonValue::Type::null: return "null";
    case JsonValue::Type::boolean: return "true or false";
    case JsonValue::Type::number: return "a number";
    case JsonValue::Type::string: return "a string";
    case JsonValue::Type::array: return "a list";
    case JsonValue::Type::object: return "an object";
  }
  return "?";
}

// The tree holds its own copies of the strings, so `text` need only last for this call.
JsonParse parse_json(std::string_view text) { return Parser(text).run(); }
