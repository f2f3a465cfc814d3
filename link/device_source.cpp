/*
 * Chooses the back end by the form of the text: a network text is parsed first, and all other text
 * goes to the POSIX device as it stands.
 */
#include "link/device_source.h"

#include "common/device_text.h"
#include "link/backend/network_serial.h"
#include "link/backend/posix_serial.h"

std::unique_ptr<SerialDevice> make_device_named(const std::string& text) {
  if (!is_network_device_text(text)) return posix_device_at(text).make();
  DeviceText device;
  std::string error;
  // The parser's reason is dropped, and the text is not tried as a path.
  if (!parse_device_text(text, device, error)) return nullptr;
  return make_network_serial(device);
}

DeviceSource device_at(const std::string& text) {
  if (!is_network_device_text(text)) return posix_device_at(text);
  DeviceText device;
  std::string error;
  if (!parse_device_text(text, device, error)) return {text, [] { return std::unique_ptr<SerialDevice>(); }};
  return network_device_at(device);
}
