#include "link/device.h"

#include <cstdlib>
#include <cstring>

#include "link/backend/posix_serial.h"

DeviceSource device_source(const std::string& text) {
  const char* pace = std::getenv("RVX_COM_PACE");
  return {.name = text, .pace = pace != nullptr && std::strcmp(pace, "1") == 0, .make = {}};
}

std::unique_ptr<SerialDevice> open_device(const DeviceSource& source) {
  if (source.make) return source.make();
  if (source.name.empty()) return nullptr;
  return make_posix_serial_at(source.name, source.pace);
}
