// Serial device of the operating system: a terminal device in raw mode with a reader
// thread that blocks in poll and hands what arrives to the port's ring.
//
// A paced device holds every send until its characters would have left a line at the set
// bit rate, for devices that move bytes at once (a pseudo-terminal); a real port already
// takes that long to drain, so there it changes nothing. Programs reach it through
// open_device (link/device.h), never directly.
#pragma once

#include <memory>
#include <string>

#include "link/serial_device.h"

// The device at `path`, not yet opened.
std::unique_ptr<SerialDevice> make_posix_serial_at(const std::string& path, bool pace);
