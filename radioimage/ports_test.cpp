// The port list from a made-up sysfs tree: 8250 ports without a UART are left out, USB
// adapters carry their ids and names, by-id links name the device they lead to.
#include "radioimage/ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

TEST(SerialPorts, ListsUartsAndUsbAdaptersWithTheirNames) {
  TempDir dir;
  const fs::path sys = dir.path() / "sys";
  const fs::path devices = dir.path() / "devices";
  put(sys / "ttyS0" / "type", "4");
  put(sys / "ttyS1" / "type", "0");  // registered, no UART behind it
  put(sys / "ttyS10" / "type", "4");
  put(sys / "tty0" / "type", "4");   // a console, not a serial port
  // A USB adapter: the tty's device lies below the USB device with the ids.
  const fs::path usb = devices / "usb1" / "1-1";
  put(usb / "idVendor", "0403");
  put(usb / "idProduct", "6001");
  put(usb / "manufacturer", "Maker");
  put(usb / "product", "USB Serial");
  fs::create_directories(usb / "1-1:1.0" / "ttyUSB0");
  fs::create_directories(sys / "ttyUSB0");
  fs::create_directory_symlink(usb / "1-1:1.0" / "ttyUSB0", sys / "ttyUSB0" / "device");
  fs::create_directories(sys / "ttyACM0");  // no device link: no USB details
  const fs::path by_id = dir.path() / "by-id";
  fs::create_directories(by_id);
  fs::create_symlink("../../ttyUSB0", by_id / "usb-Maker_USB_Serial_A1-if00-port0");

  const auto ports = list_serial_ports(sys.string(), by_id.string(), "/dev");
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0].device, "/dev/ttyS0");
  EXPECT_EQ(ports[0].kind, "uart");
  EXPECT_EQ(ports[1].device, "/dev/ttyS10");  // numbers in numeric order
  EXPECT_EQ(ports[2].device, "/dev/ttyUSB0");
  EXPECT_EQ(ports[2].usb_id, "0403:6001");
  EXPECT_EQ(ports[2].usb_name, "Maker USB Serial");
  ASSERT_EQ(ports[2].by_id.size(), 1u);
  EXPECT_EQ(fs::path(ports[2].by_id[0]).filename(), "usb-Maker_USB_Serial_A1-if00-port0");
  EXPECT_EQ(ports[3].device, "/dev/ttyACM0");
  EXPECT_TRUE(ports[3].usb_id.empty());
}

TEST(SerialPorts, AMissingTreeIsAnEmptyList) {
  EXPECT_TRUE(list_serial_ports("/nonexistent/sys", "/nonexistent/by-id").empty());
}

}  // namespace
