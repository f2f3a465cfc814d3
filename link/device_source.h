// The one place where a device text becomes a device: a port on a serial server
// (tcp://HOST:PORT, rfc2217://HOST:PORT) gets the network back end, anything else is a path
// for the POSIX back end.
#pragma once

#include <memory>
#include <string>

#include "link/port.h"
#include "link/serial_device.h"

// The device `text` names; nullptr for a network text that cannot be parsed (the settings
// refuse those before anything opens).
std::unique_ptr<SerialDevice> make_device_named(const std::string& text);
// The same as the device of a port of its own, named by the text in messages.
DeviceSource device_at(const std::string& text);
