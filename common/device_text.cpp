/*
 * Turns the text a user writes for a serial device into a DeviceText, and a DeviceText back into
 * the names that messages and comparisons use. The prefix decides the kind: without a network
 * prefix, any text that is not empty is a local path and parsing ends there. A network text is cut
 * from the outside in, first the settings after the question mark, then a trailing slash, then
 * host and port. The first part that does not fit ends the parse with a message, and the caller's
 * device is assigned only on success.
 */
#include "common/device_text.h"

#include <cctype>
#include <charconv>

namespace {

// Both prefixes must stay in lower case: starts_with_nocase lowers the text it is given but not
// the prefix.
constexpr std::string_view kTcpPrefix = "tcp://";
constexpr std::string_view kRfc2217Prefix = "rfc2217://";

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// The percent sign is not in the set, so an address with a zone index such as fe80::1%eth0 is
// refused.
bool is_ipv6_char(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

// A decimal number of seconds with at most two places ("2", "0.5", "1.25") in hundredths.
std::optional<int> parse_seconds(std::string_view text) {
  int whole = 0;
  int hundredths = 0;
  std::size_t i = 0;
  if (text.empty()) return std::nullopt;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Checked at each digit, so a long run of digits is refused before whole can overflow.
    if (whole > NETWORK_ALLOWANCE_MAX_SECONDS) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != '.') return std::nullopt;
    const std::string_view places = text.substr(i + 1);
    if (places.empty() || places.size() > 2) return std::nullopt;
    for (const char c : places)
      if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    // A single place means tenths: "0.5" gives 5 * 10 + 0 = 50, and "1.25" gives 25 here and 125
    // in total.
    hundredths = (places[0] - '0') * 10 + (places.size() == 2 ? places[1] - '0' : 0);
  }
  const int total = whole * 100 + hundredths;
  // The check in the loop lets 60 through with any places; this one refuses "60.01", which comes
  // to 6001.
  if (total > NETWORK_ALLOWANCE_MAX_SECONDS * 100) return std::nullopt;
  return total;
}

}  // namespace

bool is_network_device_text(std::string_view text) {
  return starts_with_nocase(text, kTcpPrefix) || starts_with_nocase(text, kRfc2217Prefix);
}

bool parse_device_text(std::string_view text, DeviceText& out, std::string& error) {
  // Copied before text is shortened below, so that a message shows the whole of what the user
  // wrote.
  const std::string quoted = "\"" + std::string(text) + "\"";
  DeviceText d;
  if (starts_with_nocase(text, kTcpPrefix)) {
    d.kind = DeviceKind::tcp;
    text.remove_prefix(kTcpPrefix.size());
  } else if (starts_with_nocase(text, kRfc2217Prefix)) {
    d.kind = DeviceKind::rfc2217;
    text.remove_prefix(kRfc2217Prefix.size());
  } else {
    if (text.empty()) {
      error = "no device given";
      return false;
    }
    d.path = std::string(text);
    out = d;
    return true;
  }
  const std::string form = std::string(d.kind == DeviceKind::tcp ? kTcpPrefix : kRfc2217Prefix) +
                           "HOST:PORT[?timeout=SECONDS]";
  const auto bad = [&](const std::string& why) {
    error = quoted + ": " + why + " (write " + form + ")";
    return false;
  };

  // The settings come off first, so that the search for the last colon sees only host and port.
  std::string_view query;
  if (const std::size_t q = text.find('?'); q != std::string_view::npos) {
    query = text.substr(q + 1);
    text = text.substr(0, q);
  }
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);  // tcp://host:4001/

  // The host: [IPv6], or a name or IPv4 address up to the last colon.
  std::string_view host;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return bad("the IPv6 address has no closing ]");
    host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
    if (host.empty() || host.find(':') == std::string_view::npos) return bad("no IPv6 address in the brackets");
    for (const char c : host)
      if (!is_ipv6_char(c)) return bad("not an IPv6 address in the brackets");
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return bad("no port number");
    host = text.substr(0, colon);
    // The colon stays in rest, as it does after a closing bracket, so one check below serves both
    // branches.
    rest = text.substr(colon);
    if (host.find(':') != std::string_view::npos) return bad("an IPv6 address must stand in brackets");
    for (const char c : host)
      if (!is_name_char(c)) return bad("the host name holds a character a name cannot hold");
  }
  if (host.empty()) return bad("no host");
  if (rest.empty() || rest.front() != ':') return bad("no port number");
  const std::string_view digits = rest.substr(1);
  int port = 0;
  // A number too large for int sets ec, and trailing characters leave end short of the last digit:
  // "40x1" stops at the x and is refused.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      digits.front() == '+' || port < 1 || port > 65535)
    return bad("the port must be a number from 1 to 65535");
  d.host = std::string(host);
  d.port = port;

  // A bare question mark leaves nothing to loop over and is accepted. When timeout is given twice,
  // the last value holds.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = item.find('=');
    const std::string_view key = item.substr(0, eq);
    if (key != "timeout" || eq == std::string_view::npos)
      return bad("the only setting after ? is timeout=SECONDS");
    const auto allowance = parse_seconds(item.substr(eq + 1));
    if (!allowance)
      return bad("timeout takes seconds from 0 to " +
                 std::to_string(NETWORK_ALLOWANCE_MAX_SECONDS) + ", such as 0.5 or 2");
    d.allowance = *allowance;
  }
  out = d;
  return true;
}

std::string network_host_port(const DeviceText& device) {
  // A colon in the host marks IPv6, since the parser refuses one in any host outside brackets.
  const bool v6 = device.host.find(':') != std::string::npos;
  return (v6 ? "[" + device.host + "]" : device.host) + ":" + std::to_string(device.port);
}

std::string device_identity(const DeviceText& device) {
  if (device.kind == DeviceKind::local) return device.path;
  std::string where = network_host_port(device);
  for (char& c : where) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "server " + where;
}

// The prefix comes out in lower case however it was typed, and a timeout setting is not shown.
std::string device_text_name(const DeviceText& device) {
  switch (device.kind) {
    case DeviceKind::local: return device.path;
    case DeviceKind::tcp: return std::string(kTcpPrefix) + network_host_port(device);
    case DeviceKind::rfc2217: return std::string(kRfc2217Prefix) + network_host_port(device);
  }
  return device.path;
}
