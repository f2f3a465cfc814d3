// The JSON parser of the tests and the fuzz target: reads back what json_text writes.
#include "radioimage/json_parse.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// A recursive descent over t with one shared position p. Each method starts at p and moves it past
// what it read. A failure is passed up by every caller until json_parse returns nullopt, so
// nothing is retried and p need not be restored. Only a reference is kept, so the text must
// outlive the struct.
struct Parser {
  const std::string& t;
  std::size_t p = 0;
  int depth = 0;

  void ws() {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
  }
  bool lit(const char* word) {
    std::size_t n = 0;
    while (word[n] != '\0') ++n;
    // compare cuts the length at the end of the text, so a truncated "tru" simply does not match.
    // It would throw for p beyond the end, which scalar_or_container has already ruled out.
    if (t.compare(p, n, word) != 0) return false;
    p += n;
    return true;
  }
  std::optional<std::string> str() {
    if (p >= t.size() || t[p] != '"') return std::nullopt;
    ++p;
    std::string out;
    while (p < t.size() && t[p] != '"') {
      char c = t[p++];
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c == '\\') {
        if (p >= t.size()) return std::nullopt;
        const char e = t[p++];
        switch (e) {
          case '"': case '\\': case '/': c = e; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'u': {
            if (p + 4 > t.size()) return std::nullopt;
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
              const char h = t[p++];
              v <<= 4;
              if (h >= '0' && h <= '9') v |= static_cast<unsigned>(h - '0');
              else if (h >= 'a' && h <= 'f') v |= static_cast<unsigned>(h - 'a' + 10);
              else if (h >= 'A' && h <= 'F') v |= static_cast<unsigned>(h - 'A' + 10);
              else return std::nullopt;
            }
            if (v > 0xFF) return std::nullopt;  // only what the writer produces
            c = static_cast<char>(v);
            break;
          }
          default: return std::nullopt;
        }
      }
      out += c;
    }
    // The loop also ends when the text runs out, so a missing closing quote is caught here.
    if (p >= t.size()) return std::nullopt;
    ++p;
    return out;
  }
  std::optional<Json> value() {
    // Bounds the recursion, and with it the stack: 64 nested values pass and the 65th fails. The
    // early return leaves depth raised, which does no harm because the whole parse then fails.
    if (++depth > 64) return std::nullopt;
    ws();
    std::optional<Json> r = scalar_or_container();
    --depth;
    return r;
  }
  std::optional<Json> scalar_or_container() {
    if (p >= t.size()) return std::nullopt;
    const char c = t[p];
    if (c == 'n') return lit("null") ? std::optional<Json>(Json::null_value()) : std::nullopt;
    if (c == 't') return lit("true") ? std::optional<Json>(Json::boolean(true)) : std::nullopt;
    if (c == 'f') return lit("false") ? std::optional<Json>(Json::boolean(false)) : std::nullopt;
    if (c == '"') {
      auto s = str();
      if (!s) return std::nullopt;
      return Json::string(*s);
    }
    if (c == '{') {
      ++p;
      Json o = Json::object();
      ws();
      // The empty object is handled before the loop because the loop insists on a key; for the
      // same reason a comma right before the closing brace is refused.
      if (p < t.size() && t[p] == '}') { ++p; return o; }
      for (;;) {
        ws();
        auto key = str();
        if (!key) return std::nullopt;
        ws();
        if (p >= t.size() || t[p] != ':') return std::nullopt;
        ++p;
        auto v = value();
        if (!v) return std::nullopt;
        o.add(*key, std::move(*v));
        ws();
        if (p < t.size() && t[p] == ',') { ++p; continue; }
        if (p < t.size() && t[p] == '}') { ++p; return o; }
        return std::nullopt;
      }
    }
    if (c == '[') {
      ++p;
      Json a = Json::array();
      ws();
      if (p < t.size() && t[p] == ']') { ++p; return a; }
      for (;;) {
        auto v = value();
        if (!v) return std::nullopt;
        a.push(std::move(*v));
        ws();
        if (p < t.size() && t[p] == ',') { ++p; continue; }
        if (p < t.size() && t[p] == ']') { ++p; return a; }
        return std::nullopt;
      }
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = p;
      bool fraction = false;
      if (t[p] == '-') ++p;
      // Takes a run of number characters and leaves the syntax to strtod or strtoll. For "1-2"
      // strtoll stops at the second character, end falls short of the run and the value is
      // refused; a lone "-" fails the same way.
      while (p < t.size() && ((t[p] >= '0' && t[p] <= '9') || t[p] == '.' || t[p] == 'e' ||
                              t[p] == 'E' || t[p] == '+' || t[p] == '-')) {
        if (t[p] == '.' || t[p] == 'e' || t[p] == 'E') fraction = true;
        ++p;
      }
      const std::string num = t.substr(start, p - start);
      char* end = nullptr;
      if (fraction) {
        const double d = std::strtod(num.c_str(), &end);
        if (end != num.c_str() + num.size()) return std::nullopt;
        // The digit count of the text is not kept: 146.5200 read back prints with the default six
        // decimals.
        return Json::number(d);
      }
      const long long v = std::strtoll(num.c_str(), &end, 10);
      if (end != num.c_str() + num.size()) return std::nullopt;
      return Json::integer(v);
    }
    return std::nullopt;
  }
};

}  // namespace

std::optional<Json> json_parse(const std::string& text) {
  Parser parser{text};
  auto v = parser.value();
  if (!v) return std::nullopt;
  parser.ws();
  // Only blanks may follow the value: "1 2" leaves p at the 2 and is refused.
  if (parser.p != text.size()) return std::nullopt;
  return v;
}
