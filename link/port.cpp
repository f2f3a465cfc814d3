#include "link/port.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "link/clock.h"
#include "link/crash_guard.h"
#include "common/device_text.h"
#include "link/port_trace.h"

// Receive ring of one port. The receiver (a device's reader thread, or a test) appends; the
// program takes. Indexes, count, the fault flags and the expectation change only under the
// mutex. A waiting receive is woken through the condition variable, and only when it has
// something to take: the bytes it waits for, a quiet line, a fault.
class PortRing : public ReceiveSink {
 public:
  // The most bytes a receive waits for at once: one line of a memory read with its line end.
  static constexpr int GATHER_MAX = 66;

  explicit PortRing(LinkClock& port_clock) : clock(port_clock) {}

  void received(std::span<const std::uint8_t> bytes) override {
    if (trace != nullptr) trace->received(bytes, clock.now());
    bool wake = false;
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
      wake = waiting > 0 && (count >= wanted || overflow);
    }
    if (wake) cv.notify_all();
  }

  void device_lost() override {
    {
      std::lock_guard lock(mutex);
      lost = true;
    }
    cv.notify_all();
  }

  std::size_t awaited() override {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::max(0, std::min(expected, GATHER_MAX) - count));
  }

  void line_quiet() override {
    bool wake = false;
    {
      std::lock_guard lock(mutex);
      wake = waiting > 0 && count > 0;
    }
    if (wake) cv.notify_all();
  }

  // Takes one byte; the mutex must be held and the count positive.
  std::uint8_t take_locked() {
    const std::uint8_t b = buffer[static_cast<std::size_t>(read_index)];
    read_index = (read_index + 1) % PORT_RING_SIZE;
    --count;
    if (expected > 0) --expected;
    return b;
  }

  LinkClock& clock;  // the port's, for the times of the trace
  std::mutex mutex;
  std::condition_variable cv;
  std::array<std::uint8_t, PORT_RING_SIZE> buffer{};
  int write_index = 0;
  int read_index = 0;
  int count = 0;
  bool overflow = false;
  bool lost = false;
  // Set while the port is open with a trace, before the receiver starts and after it stops.
  PortTrace* trace = nullptr;
  int expected = 0;  // bytes of the answer still to be taken (port_expect)
  int waiting = 0;   // receives waiting on the condition variable
  int wanted = 1;    // how many bytes those wait for
};

std::string port_in_use_text(const std::string& device, int pid) {
  // A serial server, not this computer, decides who may use its port.
  if (is_network_device_text(device)) return device + " is in use: the server already has a client.";
  std::string text = device + " is in use by another program";
  if (pid > 0) text += " (pid " + std::to_string(pid) + ")";
  return text + ".";
}

std::string port_open_failure_text(const std::string& device, LinkError cause, int pid) {
  if (cause == LinkError::busy) return port_in_use_text(device, pid);
  return device + ": " + link_error_text(cause) + " " + PORT_CHOICE_HINT;
}

SerialPort::SerialPort(DeviceSource source, LinkEvents* events, WireBytes wire, LinkClock* clock)
    : source_(std::move(source)),
      events_(events),
      wire_(wire),
      clock_(clock != nullptr ? *clock : system_link_clock()),
      ring_(std::make_unique<PortRing>(clock_)) {}

SerialPort::~SerialPort() { close(); }

LinkFailure SerialPort::open() {
  if (device_) return {};
  holder_pid_ = 0;
  std::unique_ptr<SerialDevice> device = open_device(source_);
  {
    std::lock_guard lock(ring_->mutex);
    ring_->lost = false;
  }
  if (trace_ != nullptr) {
    trace_->opened(source_.name, clock_.now());
    ring_->trace = trace_;
  }
  const LinkError started = device ? device->start(*ring_) : LinkError::no_device;
  if (started != LinkError::none) {
    holder_pid_ = device ? device->holder_pid() : 0;
    if (trace_ != nullptr) trace_->open_failed(started, clock_.now());
    ring_->trace = nullptr;
    const int os_error = device && link_error_has_os_cause(started) ? device->os_error() : 0;
    return {started, os_error, source_.name};
  }
  device_ = std::move(device);
  crash_slot_ = crash_guard_open(source_.name, device_->descriptor());
  return {};
}

void SerialPort::close() {
  crash_guard_close(crash_slot_);
  crash_slot_ = -1;
  if (device_) {
    device_->stop();
    device_.reset();
    if (trace_ != nullptr) trace_->closed(clock_.now());
    ring_->trace = nullptr;
  }
}

bool SerialPort::is_open() const { return device_ != nullptr; }

LinkFailure SerialPort::failure(LinkError error) const {
  if (error == LinkError::none) return {};
  const int os_error = device_ && link_error_has_os_cause(error) ? device_->os_error() : 0;
  return {error, os_error, source_.name};
}

LinkFailure port_set_line(SerialPort& port, int divisor, int data_code, int stop_code,
                          int parity_code) {
  if (!port.is_open()) return port.failure(LinkError::not_open);
  if (divisor <= 0) return port.failure(LinkError::bad_line);
  const int data_bits = 5 + (data_code & 3);
  const int stop_bits = (stop_code & 1) != 0 ? 2 : 1;
  char parity = 'N';
  if ((parity_code & 1) != 0) parity = (parity_code & 2) != 0 ? 'E' : 'O';
  if (!port.device()->set_line(115200 / divisor, data_bits, stop_bits, parity))
    return port.failure(LinkError::bad_line);
  return {};
}

namespace {
LinkFailure send_bytes(SerialPort& port, std::span<const std::uint8_t> bytes) {
  if (!port.is_open()) return port.failure(LinkError::not_open);
  const CrashSendGuard guard(port.crash_slot());
  PortTrace* trace = port.trace();
  if (trace != nullptr) trace->sending(bytes, port.clock().now());
  const LinkError sent = port.device()->send(bytes);
  if (sent == LinkError::none) return {};
  if (trace != nullptr) trace->send_failed(sent, port.clock().now());
  return port.failure(sent);  // the device's error of this send
}
}  // namespace

LinkFailure port_send_byte(SerialPort& port, std::uint8_t byte) {
  const std::uint8_t one[1] = {byte};
  return send_bytes(port, one);
}

LinkFailure port_send_string(SerialPort& port, const char* text) {
  if (text == nullptr || text[0] == '\0') return port.failure(LinkError::bad_request);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  return send_bytes(port, {bytes, std::strlen(text)});
}

int port_pending(SerialPort& port) {
  PortRing& ring = port.ring();
  std::lock_guard lock(ring.mutex);
  return ring.count;
}

PortByte port_receive_byte(SerialPort& port, int timeout) {
  // The trace's lines are written here, on the program's thread, never by the receiver.
  if (PortTrace* trace = port.trace(); trace != nullptr && trace->received_waiting())
    trace->write_received(false);
  PortRing& ring = port.ring();
  if (timeout > 0 && port.is_open()) timeout += port.device()->answer_allowance();
  LinkClock& clock = port.clock();
  const std::uint32_t start = clock.now();
  LinkError error = LinkError::none;
  {
    std::unique_lock lock(ring.mutex);
    for (;;) {
      if (ring.overflow) {
        error = LinkError::overflow;
        break;
      }
      if (ring.count > 0) return {{}, ring.take_locked()};
      if (ring.lost) {
        error = LinkError::device_lost;
        break;
      }
      if (!port.is_open()) {
        error = LinkError::not_open;
        break;
      }
      const std::uint32_t elapsed = clock.now() - start;
      if (timeout <= 0 || elapsed >= static_cast<std::uint32_t>(timeout)) {
        ring.expected = 0;  // the answer broke off
        error = LinkError::timed_out;
        break;
      }
      ring.wanted = std::clamp(ring.expected, 1, PortRing::GATHER_MAX);
      ++ring.waiting;
      clock.wait(ring.cv, lock, static_cast<std::uint32_t>(timeout) - elapsed);
      --ring.waiting;
    }
  }
  // Outside the ring's lock, which the device's receiver takes under its own: the device's
  // error of a loss, which it kept from its reader.
  return {port.failure(error)};
}

// The buffer needs length + 1 bytes for the NUL. The time-out restarts for each byte, so 10 bytes
// at 50 hundredths may take nearly 500.
int port_receive_reply(SerialPort& port, char* buffer, int length, int timeout) {
  int n = 0;
  while (n < length) {
    const PortByte c = port_receive_byte(port, timeout);
    const std::uint8_t b = c.ok() ? c.value : 0xFF;  // a failed receive ends the answer
    // The byte with bit 7 set has already left the ring and is not stored, so the next receive
    // starts after it.
    if ((b & 0x80) != 0) break;
    buffer[n++] = static_cast<char>(b);
  }
  buffer[n < 0 ? 0 : n] = '\0';
  return n;
}

void port_expect(SerialPort& port, int count) {
  PortRing& ring = port.ring();
  std::lock_guard lock(ring.mutex);
  ring.expected = std::max(count, 0);
}

void port_flush(SerialPort& port) {
  PortRing& ring = port.ring();
  int discarded = 0;
  {
    std::lock_guard lock(ring.mutex);
    discarded = ring.count;
    ring.write_index = 0;
    ring.read_index = 0;
    ring.count = 0;
    ring.overflow = false;
    ring.expected = 0;
  }
  if (PortTrace* trace = port.trace(); trace != nullptr && discarded > 0)
    trace->note(std::to_string(discarded) + " unread bytes discarded", port.clock().now());
}

void delay(SerialPort& port, int hundredths) {
  if (hundredths > 0) port.clock().sleep(static_cast<std::uint32_t>(hundredths));
}
