// A COM port of Windows against the radio: opens the port the way the programs do
// (open_device), wakes the radio, asks its identification and the first bytes of its
// memory, ends the session with "G9", and checks that a second open of the held port is
// refused as busy. Prints what it saw, one fact a line, for the Wine end-to-end test.
// With "crash", it opens the port as the programs do (SerialPort), wakes the radio, writes
// one block and then faults: the crash guard must still end the session with "G9".
//   com_probe PORT [crash]      (COM5, \\.\COM5)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/radio_wire.h"
#include "link/backend/win32_serial.h"
#include "link/device.h"
#include "link/link_error.h"
#include "link/port.h"
#include "link/radio_protocol.h"

namespace {

class Collector : public ReceiveSink {
 public:
  void received(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    changed_.notify_all();
  }
  void device_lost() override {
    const std::lock_guard<std::mutex> hold(mutex_);
    lost_ = true;
    changed_.notify_all();
  }
  // Waits up to `seconds` for `count` bytes; takes and returns what came.
  std::string take(std::size_t count, int seconds) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, std::chrono::seconds(seconds), [&] { return lost_ || bytes_.size() >= count; });
    std::string out(bytes_.begin(), bytes_.end());
    bytes_.clear();
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> bytes_;
  bool lost_ = false;
};

LinkError send(SerialDevice& device, const std::string& text) {
  return device.send({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Opens the port, wakes the radio, writes block 0 as it is and faults.
int crash_in_a_session(const char* name) {
  SerialPort port(device_source(name));
  if (port.open() != LinkError::none || radio_wake(port) != LinkError::none) {
    std::puts("crash: no session");
    return 1;
  }
  std::uint8_t block[32] = {};
  if (radio_read_block(port, 0, 32, block, 300) != LinkError::none ||
      radio_write_block(port, block, 32, 0) != LinkError::none) {
    std::puts("crash: no block written");
    return 1;
  }
  std::fflush(stdout);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[2]) == "crash") return crash_in_a_session(argv[1]);
  if (argc != 2) {
    std::fputs("usage: com_probe PORT [crash]\n", stderr);
    return 2;
  }
  for (const ComPort& p : list_com_ports())
    std::printf("port: %s%s%s\n", p.name.c_str(), p.friendly_name.empty() ? "" : " ",
                p.friendly_name.c_str());
  const DeviceSource source = device_source(argv[1]);
  std::unique_ptr<SerialDevice> device = open_device(source);
  Collector sink;
  const LinkError opened = device->start(sink);
  std::printf("open: %s\n", link_error_text(opened));
  if (opened != LinkError::none) return 1;

  Collector other_sink;
  std::unique_ptr<SerialDevice> second = open_device(source);
  std::printf("second open: %s\n", link_error_text(second->start(other_sink)));
  second->stop();

  std::string ready;
  for (int tries = 0; tries < 5 && ready.empty(); ++tries) {
    send(*device, std::string(1, static_cast<char>(RADIO_WAKE_CHAR)));
    ready = sink.take(1, 1);
  }
  std::printf("ready: %s\n", ready == std::string(1, static_cast<char>(RADIO_READY_CHAR)) ? "yes" : "no");
  send(*device, "G2");
  std::printf("identification: %s\n", sink.take(2, 2).c_str());
  send(*device, "G4080000");
  std::string memory = sink.take(16, 3);  // "G4080000": eight bytes, sixteen digits
  while (!memory.empty() && (memory.back() == '\r' || memory.back() == '\n')) memory.pop_back();
  std::printf("memory: %s\n", memory.c_str());
  std::printf("end: %s\n", link_error_text(send(*device, "G9")));
  device->stop();
  return 0;
}
