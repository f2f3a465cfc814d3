/*
 * Turns the text for a port into a source, and a source into a device. open_device tries the
 * source's own factory first, then the network form, and hands what is left to the platform's
 * serial back end. The COM helpers bring the spellings of a Windows port name to one path.
 */
#include "link/device.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/device_text.h"
#include "common/text.h"

#include "link/backend/network_serial.h"
#if defined(_WIN32)
#include "link/backend/win32_serial.h"
#else
#include "link/backend/posix_serial.h"
#endif

DeviceSource device_source(const std::string& text) {
  const char* pace = std::getenv("RVX_COM_PACE");
  return {.name = text, .pace = pace != nullptr && std::strcmp(pace, "1") == 0, .make = {}};
}

std::unique_ptr<SerialDevice> open_device(const DeviceSource& source) {
  if (source.make) return source.make();
  if (source.name.empty()) return nullptr;
  if (is_network_device_text(source.name)) {
    // A port on a serial server (the settings refused a text that cannot be parsed).
    DeviceText where;
    std::string error;
    if (!parse_device_text(source.name, where, error)) return nullptr;
    return make_network_serial(where);
  }
#if defined(_WIN32)
  // A COM port, or a device path of Windows.
  const std::string path = com_port_path(source.name);
  return make_win32_serial_at(path.empty() ? source.name : path, source.pace);
#else
  return make_posix_serial_at(source.name, source.pace);
#endif
}

int com_port_number(const std::string& name) {
  // "COM" and one to three digits make 4 to 6 characters, so n stays at or below 999 and cannot
  // overflow.
  if (name.size() < 4 || name.size() > 6) return 0;
  for (std::size_t i = 0; i < 3; ++i)
    if (ascii_upper(name[i]) != "COM"[i]) return 0;
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  // A leading zero is refused, so "COM0" and "COM07" give 0, as does "COM256".
  return name[3] == '0' || n > 255 ? 0 : n;
}

std::string com_port_path(const std::string& text) {
  const std::string device_prefix = "\\\\.\\";
  const bool prefixed = text.starts_with(device_prefix);
  const std::string name = prefixed ? text.substr(device_prefix.size()) : text;
  const int n = com_port_number(name);
  // "com12" gives \\.\COM12; for 0 the empty result makes open_device pass the name on unchanged.
  return n > 0 ? device_prefix + "COM" + std::to_string(n) : std::string();
}
