/*
 * Plays a serial port in memory: send() appends to the line's record and then runs the responder,
 * whose deliver() hands bytes to the sink that start() registered. The state belongs to the line
 * and not to the device, so the record and the count of opens outlast a port that is closed and
 * opened again.
 */
#include "link/backend/memory_serial.h"

#include <memory>

#include "link/port.h"

class MemoryLine::Device : public SerialDevice {
 public:
  explicit Device(MemoryLine& line) : line_(line) {}
  ~Device() override { stop(); }

  LinkError start(ReceiveSink& sink) override {
    std::lock_guard lock(line_.mutex_);
    if (line_.open_error_ != LinkError::none) return line_.open_error_;
    line_.sink_ = &sink;
    // Opening again undoes an earlier vanish(), so sends work once more.
    line_.vanished_ = false;
    line_.os_error_ = 0;
    ++line_.opens_;
    started_ = true;
    return LinkError::none;
  }
  void stop() override {
    // A device whose start() failed, or that has already stopped, must not clear the sink another
    // device may have registered on the line.
    if (!started_) return;
    std::lock_guard lock(line_.mutex_);
    line_.sink_ = nullptr;
    started_ = false;
  }
  bool set_line(int bit_rate, int data_bits, int, char) override {
    std::lock_guard lock(line_.mutex_);
    line_.bit_rate_ = bit_rate;
    line_.data_bits_ = data_bits;
    return true;
  }
  LinkError send(std::span<const std::uint8_t> bytes) override {
    Responder responder;
    {
      std::lock_guard lock(line_.mutex_);
      if (line_.vanished_) return LinkError::device_lost;
      if (line_.stuck_) return LinkError::transmit_timeout;
      line_.sends_.emplace_back(bytes.begin(), bytes.end());
      responder = line_.responder_;
    }
    // Called on a copy after the lock is released: a responder may call deliver(), which takes the
    // same non-recursive mutex and would deadlock.
    if (responder) responder(bytes, line_);
    return LinkError::none;
  }
  int os_error() const override {
    std::lock_guard lock(line_.mutex_);
    return line_.os_error_;
  }

 private:
  MemoryLine& line_;
  bool started_ = false;
};

DeviceSource MemoryLine::source() {
  return {.name = "", .pace = false, .make = [this] { return std::make_unique<Device>(*this); }};
}

void MemoryLine::set_responder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void MemoryLine::deliver(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (sink_ == nullptr || vanished_) return;
  // The sink runs with the mutex held, so stop() cannot return in the middle of a delivery, and
  // the sink must not call back into the line's locking methods.
  sink_->received(bytes);
  sink_->line_quiet();  // each delivery is whole: nothing follows it at once
}

void MemoryLine::deliver(const std::string& text) {
  deliver({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void MemoryLine::vanish(int os_error) {
  std::lock_guard lock(mutex_);
  vanished_ = true;
  os_error_ = os_error;
  // With no port open the loss is only recorded, and the next start() clears it.
  if (sink_ != nullptr) sink_->device_lost();
}

std::string MemoryLine::sent() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const std::string& s : sends_) all += s;
  return all;
}

std::vector<std::string> MemoryLine::sends() const {
  std::lock_guard lock(mutex_);
  return sends_;
}

void MemoryLine::clear_sent() {
  std::lock_guard lock(mutex_);
  sends_.clear();
}
