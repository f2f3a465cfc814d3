// Where a port gets its device: the text a technician gives for it (--port, rvx.conf's
// port, RVX_COM1/RVX_COM2, each device of a fleet's --port list) turned into a device
// source, and the one place where a port's device is made from its source.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/serial_device.h"

struct DeviceSource {
  // The device as the technician gave it, and as messages and logs name it; empty for a
  // device a test made.
  std::string name;
  // Hold every send until its characters would have crossed the line (RVX_COM_PACE=1).
  bool pace = false;
  // A device of a test's own (the in-memory line); empty: the device `name` says.
  std::function<std::unique_ptr<SerialDevice>()> make;
  explicit operator bool() const { return !name.empty() || static_cast<bool>(make); }
};

// The device source for `text` as the technician wrote it: a device path of the system
// (/dev/ttyUSB0, a pseudo-terminal) or a port on a serial server (tcp://HOST:PORT,
// rfc2217://HOST:PORT, common/device_text.h). Paced as RVX_COM_PACE says, read here, once,
// so that no session's thread reads the environment.
DeviceSource device_source(const std::string& text);

// The device of `source`, not yet started: the test's own when it has one, else the back
// end its name calls for. Every port opens its device through here, so another kind of
// device is one more back end chosen here by the prefix of its name. Null when no device
// can stand for the source.
std::unique_ptr<SerialDevice> open_device(const DeviceSource& source);

// Windows names its serial ports COM1, COM2, ...; a program opens one as \\.\COMn (the
// only form that reaches COM10 and above). The path to open for `text` ("COM3", "com12",
// "\\.\COM12"), or empty when the text names no COM port.
std::string com_port_path(const std::string& text);
// The number of a COM port's name ("COM12" gives 12), 0 when it is not one.
int com_port_number(const std::string& name);

#if defined(_WIN32)
// A COM port of the machine, for a list of ports to choose from.
struct ComPort {
  std::string name;           // COM3
  std::string friendly_name;  // "USB Serial Port (COM3)"; empty when Windows has none
};
// The machine's COM ports in the order of their numbers (the COM back end asks Windows).
std::vector<ComPort> list_com_ports();
#endif
