// The serial ports of the system, so the user can see which one is the cable: 8250-style
// ports that have a UART, USB serial adapters and USB modems, with their /dev/serial/by-id
// names and the USB vendor and product where the system knows them.
#pragma once

#include <string>
#include <vector>

struct SerialPortInfo {
  std::string device;     // "/dev/ttyUSB0"
  std::string kind;       // "uart", "usb-serial", "usb-acm"; "com" on Windows
  std::string usb_id;     // "0403:6001", empty when not USB
  std::string usb_name;   // manufacturer and product, where known
  std::vector<std::string> by_id;  // names under /dev/serial/by-id that lead to it
};

// Reads the ports from `sys_root` (normally /sys/class/tty) and `by_id_dir` (normally
// /dev/serial/by-id); devices are named under `dev_dir` (normally /dev). Sorted by name,
// ttyS before ttyUSB before ttyACM, numbers in numeric order.
// On Windows: the COM ports in the order of their numbers, kind "com", with the device's
// friendly name as the name ("USB Serial Port (COM3)"); the folders are not read.
std::vector<SerialPortInfo> list_serial_ports(const std::string& sys_root = "/sys/class/tty",
                                              const std::string& by_id_dir = "/dev/serial/by-id",
                                              const std::string& dev_dir = "/dev");
