// What a user writes to name a serial device: a path (/dev/ttyUSB0), or a port on a serial
// server, tcp://HOST:PORT (raw TCP, the server's port already at 1200 bit/s 8N1) or
// rfc2217://HOST:PORT (Telnet with the COM-PORT-OPTION, which sets the line itself). HOST
// is a name, an IPv4 address or an IPv6 address in brackets; ?timeout=S gives the time in
// seconds the network may add to each answer instead of the round trip measured when the
// connection opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class DeviceKind { local, tcp, rfc2217 };

struct DeviceText {
  DeviceKind kind = DeviceKind::local;
  std::string path;  // local: the device path
  std::string host;  // network: the name or address, IPv6 without its brackets
  int port = 0;      // network: 1 to 65535
  // network: hundredths the network may add to each answer; empty: measured at connection.
  std::optional<int> allowance;
  bool operator==(const DeviceText&) const = default;
};

// Longest network allowance ?timeout= takes, in seconds.
inline constexpr int NETWORK_ALLOWANCE_MAX_SECONDS = 60;

// True when the text names a port on a serial server (by its prefix, before any check).
bool is_network_device_text(std::string_view text);

// The text as a device; a local path is taken as it is. False, with a message that says
// what is wrong, for a network text that cannot be used.
bool parse_device_text(std::string_view text, DeviceText& out, std::string& error);

// HOST:PORT as messages show it (an IPv6 address in brackets).
std::string network_host_port(const DeviceText& device);

// What two device texts must not share in one run of several radios: the server's host and
// port (one serial port, whichever protocol reaches it), or the local path. Hosts compare
// without case.
std::string device_identity(const DeviceText& device);

// The device's name in messages: the path, or PREFIX://HOST:PORT.
std::string device_text_name(const DeviceText& device);
