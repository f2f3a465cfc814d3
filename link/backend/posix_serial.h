// Serial device of the operating system: a terminal device in raw mode with a reader
// thread that blocks in poll and hands what arrives to the port's ring.
//
// Port 1 is the device named by RVX_COM1 (default /dev/ttyS0), port 2 RVX_COM2 (default
// /dev/ttyS1). RVX_COM_PACE=1 holds every send until its characters would have left a line
// at the set bit rate, for devices that move bytes at once (a pseudo-terminal); a real port
// already takes that long to drain, so there it changes nothing.
#pragma once

#include <memory>
#include <string>

#include "link/port.h"
#include "link/serial_device.h"

// A device chosen on the command line (--port DEVICE) wins over the settings file's port
// and over RVX_COM1/RVX_COM2: every port number opens it. An empty path removes the choice.
void posix_serial_override(const std::string& path);
// The device of port number `number` (2 is COM2, any other COM1).
std::string posix_serial_path(int number);
std::unique_ptr<SerialDevice> make_posix_serial(int number);
std::unique_ptr<SerialDevice> make_posix_serial_at(const std::string& path, bool pace);
// The device at `path` for one port of its own, named by the path in messages; paced as
// RVX_COM_PACE says, like every POSIX port.
DeviceSource posix_device_at(const std::string& path);
