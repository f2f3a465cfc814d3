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
    if (p >= t.size()) return std::nullopt;
    ++p;
    return out;
  }
  std::optional<Json> value() {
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

const Json* Json::find(const std::string& key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

std::string Json::scalar_text() const {
  switch (kind) {
    case Kind::string: return s;
    case Kind::object:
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

std::optional<Json> json_parse(const std::string& text) {
  Parser parser{text};
  auto v = parser.value();
  if (!v) return std::nullopt;
  parser.ws();
  if (parser.p != text.size()) return std::nullopt;
  return v;
}
