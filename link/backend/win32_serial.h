// Serial device of Windows: a COM port opened with CreateFile, set to the line's rate and framing without flow control, and a reader thread that
// hands what arrives to the port's ring. Paced as the POSIX device is (link/backend/
// posix_serial.h). Programs reach it through open_device (link/device.h), never directly.
#pragma once

#include <memory>
#include <string>

#include "link/serial_device.h"

// The device at `path` (\\.\COM3), not yet opened.
std::unique_ptr<SerialDevice> make_win32_serial_at(const std::string& path, bool pace);
