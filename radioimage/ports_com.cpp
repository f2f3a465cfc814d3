// Windows has no sysfs: the serial ports are its COM ports, with the names Windows gives
// their devices (the COM back end asks Windows for them); the folders are not read.
#include "link/device.h"
#include "radioimage/ports.h"

std::vector<SerialPortInfo> list_serial_ports(const std::string&, const std::string&,
                                              const std::string&) {
  std::vector<SerialPortInfo> out;
  for (const ComPort& p : list_com_ports())
    out.push_back({.device = p.name, .kind = "com", .usb_id = {}, .usb_name = p.friendly_name,
                   .by_id = {}});
  return out;
}
