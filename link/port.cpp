#include "link/port.h"

#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <mutex>

#include "link/backend/posix_serial.h"
#include "link/clock.h"
#include "link/link_events.h"

namespace {

// Receive ring of one port. The receiver (a device's reader thread, or a test) appends; the
// program takes. Indexes, count and the fault flags change only under the mutex, and a
// waiting receive is woken through the condition variable.
class PortRing : public ReceiveSink {
 public:
  void received(std::span<const std::uint8_t> bytes) override {
    {
      std::lock_guard lock(mutex);
      for (const std::uint8_t b : bytes) {
        if (count == PORT_RING_SIZE) {
          // Storing on would overwrite unread bytes; keep them and remember the loss.
          overflow = true;
          continue;
        }
        buffer[static_cast<std::size_t>(write_index)] = b;
        write_index = (write_index + 1) % PORT_RING_SIZE;
        ++count;
      }
    }
    cv.notify_all();
  }

  void device_lost() override {
    {
      std::lock_guard lock(mutex);
      lost = true;
    }
    cv.notify_all();
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::array<std::uint8_t, PORT_RING_SIZE> buffer{};
  int write_index = 0;
  int read_index = 0;
  int count = 0;
  bool overflow = false;
  bool lost = false;
};

struct Port {
  PortRing ring;
  std::unique_ptr<SerialDevice> device;
};

std::array<Port, 2> g_ports;
SerialDeviceFactory g_factory = nullptr;
void* g_factory_context = nullptr;

Port* port_at(int index) {
  if (index < 0 || index > 1) return nullptr;
  return &g_ports[static_cast<std::size_t>(index)];
}

int index_of_port_number(int port) { return port == 2 ? 1 : 0; }

// Takes one byte; the ring's mutex must be held and the count positive.
std::uint8_t take_locked(PortRing& ring) {
  const std::uint8_t b = ring.buffer[static_cast<std::size_t>(ring.read_index)];
  ring.read_index = (ring.read_index + 1) % PORT_RING_SIZE;
  --ring.count;
  return b;
}

}  // namespace

std::string port_in_use_text(const std::string& device, int pid) {
  std::string text = device + " is in use by another program";
  if (pid > 0) text += " (pid " + std::to_string(pid) + ")";
  return text + ".";
}

std::string port_open_failure_text(const std::string& device, LinkError cause, int pid) {
  if (cause == LinkError::busy) return port_in_use_text(device, pid);
  return device + ": " + link_error_text(cause) + " " + PORT_CHOICE_HINT;
}

std::string port_device_name(int index) {
  return g_factory == nullptr ? posix_serial_path(index) : std::string();
}

void port_set_device_factory(SerialDeviceFactory factory, void* context) {
  g_factory = factory;
  g_factory_context = context;
}

LinkError port_open(int port) {
  const int index = index_of_port_number(port);
  Port& p = g_ports[static_cast<std::size_t>(index)];
  if (p.device) return LinkError::none;
  std::unique_ptr<SerialDevice> device =
      g_factory != nullptr ? g_factory(index, g_factory_context) : make_posix_serial(index);
  {
    std::lock_guard lock(p.ring.mutex);
    p.ring.lost = false;
  }
  const LinkError started = device ? device->start(p.ring) : LinkError::no_device;
  if (started != LinkError::none) {
    // The device and the cause below the message; a test's device has no name.
    const std::string detail =
        g_factory == nullptr
            ? port_open_failure_text(posix_serial_path(index), started,
                                     device ? device->holder_pid() : 0)
            : "";
    link_message("Failed to initialize Comm Port.", LINK_WAIT_KEY,
                 detail.empty() ? nullptr : detail.c_str());
    return started;
  }
  p.device = std::move(device);
  return LinkError::none;
}

void port_close(int port) {
  Port& p = g_ports[static_cast<std::size_t>(index_of_port_number(port))];
  if (p.device) {
    p.device->stop();
    p.device.reset();
  }
}

void port_close_all() {
  for (Port& p : g_ports) {
    if (p.device) {
      p.device->stop();
      p.device.reset();
    }
  }
}

LinkError port_set_line(int index, int divisor, int data_code, int stop_code, int parity_code) {
  Port* p = port_at(index);
  if (p == nullptr || !p->device) return LinkError::not_open;
  if (divisor <= 0) return LinkError::bad_line;
  const int data_bits = 5 + (data_code & 3);
  const int stop_bits = (stop_code & 1) != 0 ? 2 : 1;
  char parity = 'N';
  if ((parity_code & 1) != 0) parity = (parity_code & 2) != 0 ? 'E' : 'O';
  return p->device->set_line(115200 / divisor, data_bits, stop_bits, parity) ? LinkError::none
                                                                              : LinkError::bad_line;
}

namespace {
LinkError send_bytes(int index, std::span<const std::uint8_t> bytes) {
  Port* p = port_at(index);
  if (p == nullptr || !p->device) return LinkError::not_open;
  return p->device->send(bytes);
}
}  // namespace

LinkError port_send_byte(int index, std::uint8_t byte) {
  const std::uint8_t one[1] = {byte};
  return send_bytes(index, one);
}

LinkError port_send_string(int index, const char* text) {
  if (text == nullptr || text[0] == '\0') return LinkError::bad_request;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  return send_bytes(index, {bytes, std::strlen(text)});
}

int port_pending(int index) {
  Port* p = port_at(index);
  if (p == nullptr) return 0;
  std::lock_guard lock(p->ring.mutex);
  return p->ring.count;
}

int port_read_buffered(int index) {
  Port* p = port_at(index);
  if (p == nullptr) return 0;
  std::lock_guard lock(p->ring.mutex);
  if (p->ring.count == 0 || p->ring.overflow) return 0;
  return take_locked(p->ring);
}

PortByte port_receive_byte(int index, int timeout) {
  Port* p = port_at(index);
  if (p == nullptr) return {LinkError::not_open};
  LinkClock& clock = link_clock();
  const std::uint32_t start = clock.now();
  std::unique_lock lock(p->ring.mutex);
  for (;;) {
    if (p->ring.overflow) return {LinkError::overflow};
    if (p->ring.count > 0) return {LinkError::none, take_locked(p->ring)};
    if (p->ring.lost) return {LinkError::device_lost};
    if (!p->device) return {LinkError::not_open};
    const std::uint32_t elapsed = clock.now() - start;
    if (timeout <= 0 || elapsed >= static_cast<std::uint32_t>(timeout)) return {LinkError::timed_out};
    clock.wait(p->ring.cv, lock, static_cast<std::uint32_t>(timeout) - elapsed);
  }
}

int port_receive_reply(int index, char* buffer, int length, int timeout) {
  int n = 0;
  while (n < length) {
    const PortByte c = port_receive_byte(index, timeout);
    const std::uint8_t b = c.ok() ? c.value : 0xFF;  // a failed receive ends the answer
    if ((b & 0x80) != 0) break;
    buffer[n++] = static_cast<char>(b);
  }
  buffer[n < 0 ? 0 : n] = '\0';
  return n;
}

void port_flush(int index) {
  Port* p = port_at(index);
  if (p == nullptr) return;
  std::lock_guard lock(p->ring.mutex);
  p->ring.write_index = 0;
  p->ring.read_index = 0;
  p->ring.count = 0;
  p->ring.overflow = false;
}

void delay(int hundredths) {
  if (hundredths > 0) link_clock().sleep(static_cast<std::uint32_t>(hundredths));
}
