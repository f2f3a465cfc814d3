/*
 * Finds serial ports by reading the tty directory of sysfs, without opening the devices. Each
 * entry whose name fits a known prefix becomes a record, with USB details added for the families
 * other than the UARTs. A second pass over the symbolic links adds their paths to those records,
 * so it has to come after the first. Sorting comes last, and a directory that cannot be opened
 * adds nothing.
 */
#include "radioimage/ports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

struct Family {
  const char* prefix;
  const char* kind;
};
// The row order matters: it is the sort rank, and list_serial_ports tests index 0 as the UART
// family. The loop bound in family_of must match the number of rows.
constexpr Family FAMILIES[] = {{"ttyS", "uart"}, {"ttyUSB", "usb-serial"}, {"ttyACM", "usb-acm"}};

// A file that cannot be read gives an empty string, which the checks on type, manufacturer and
// product rely on.
std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Family index and number of a tty name, or -1 when it is none of ours.
int family_of(const std::string& name, long& number) {
  for (int f = 0; f < 3; ++f) {
    const std::string prefix = FAMILIES[f].prefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // ttySAC0 begins with ttyS but leaves "AC0", so it is no match.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // At most six digits keep std::stol within the range of a long.
    if (digits.size() > 6) continue;
    number = std::stol(digits);
    return f;
  }
  return -1;
}

// Walks up from the tty's device to the USB device that has a vendor and product id.
void usb_details(const fs::path& tty_dir, SerialPortInfo& info) {
  std::error_code ec;
  fs::path dev = fs::canonical(tty_dir / "device", ec);
  if (ec) return;
  // The ids sit on a directory above the tty's own, so the search climbs through the parents and
  // tests at most six directories. Without a match the USB fields stay empty.
  for (int up = 0; up < 6 && !dev.empty() && dev != dev.root_path(); ++up, dev = dev.parent_path()) {
    if (!fs::exists(dev / "idVendor", ec)) continue;
    info.usb_id = first_line(dev / "idVendor") + ":" + first_line(dev / "idProduct");
    const std::string maker = first_line(dev / "manufacturer");
    const std::string product = first_line(dev / "product");
    info.usb_name = maker.empty() ? product : product.empty() ? maker : maker + " " + product;
    return;
  }
}

}  // namespace

std::vector<SerialPortInfo> list_serial_ports(const std::string& sys_root,
                                              const std::string& by_id_dir,
                                              const std::string& dev_dir) {
  struct Found {
    int family;
    long number;
    SerialPortInfo info;
  };
  std::vector<Found> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sys_root, ec)) {
    const std::string name = entry.path().filename().string();
    long number = 0;
    const int family = family_of(name, number);
    if (family < 0) continue;
    // An 8250 port the kernel registers without a UART behind it reports type 0.
    if (family == 0) {
      const std::string type = first_line(entry.path() / "type");
      if (type.empty() || type == "0") continue;
    }
    SerialPortInfo info;
    info.device = (fs::path(dev_dir) / name).string();
    info.kind = FAMILIES[family].kind;
    if (family > 0) usb_details(entry.path(), info);
    found.push_back({family, number, std::move(info)});
  }
  // /dev/serial/by-id links name the device they lead to.
  for (const auto& entry : fs::directory_iterator(by_id_dir, ec)) {
    std::error_code lec;
    // A link to ../../ttyUSB0 is matched by its last part alone; an entry that is not a link sets
    // lec and is skipped.
    const fs::path target = fs::read_symlink(entry.path(), lec);
    if (lec) continue;
    const std::string name = target.filename().string();
    for (Found& f : found)
      if (fs::path(f.info.device).filename() == name) f.info.by_id.push_back(entry.path().string());
  }
  // Comparing the parsed numbers puts ttyUSB2 before ttyUSB10, which comparing names would not.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.family != b.family ? a.family < b.family : a.number < b.number;
  });
  std::vector<SerialPortInfo> out;
  for (Found& f : found) {
    std::sort(f.info.by_id.begin(), f.info.by_id.end());
    out.push_back(std::move(f.info));
  }
  return out;
}
