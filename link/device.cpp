#include "link/device.h"

#include <cstdlib>
#include <cstring>

#include "common/device_text.h"
#include "link/backend/network_serial.h"
#include "link/backend/posix_serial.h"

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
  return make_posix_serial_at(source.name, source.pace);
}
