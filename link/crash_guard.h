// What a crash signal may still do for the radios: every open port holds a slot in a table
// prepared before any crash (its descriptor, its device's name, the "G1" blocks sent), and
// the crash step of the link, run from the signal handler, ends each session from there: it
// waits for a send in progress to leave the port, makes the pause the radio needs, writes
// "G9" straight to the device (write(2), or WriteFile on a COM port), and once the terminal
// is back says for each radio how far its write got. Nothing in it allocates or locks once
// a port is open.
#pragma once

#include <string>

// A slot for the port on descriptor `fd` (SerialDevice::descriptor), named `device` in the crash's lines; registers
// the link's crash steps. -1 (no guard) for a port without a descriptor (a test's line) or
// when every slot is taken.
int crash_guard_open(const std::string& device, int fd);
// The port is about to close: its slot is free again. Once a crash has begun the handler
// owns the descriptor, and a thread that would close it waits for the end.
void crash_guard_close(int slot);

// A write of `blocks` whole blocks begins, and one more "G1" block has left the port.
void crash_guard_write_begins(int slot, int blocks);
void crash_guard_block_sent(int slot);

// Held around every send on the port: the handler lets a send in progress finish before it
// sends "G9", and once a crash has begun no send starts (the thread waits for the end).
class CrashSendGuard {
 public:
  explicit CrashSendGuard(int slot);
  ~CrashSendGuard();
  CrashSendGuard(const CrashSendGuard&) = delete;
  CrashSendGuard& operator=(const CrashSendGuard&) = delete;

 private:
  int slot_;
};

// The line the report step writes for one radio, for tests: `device`, the signal, and the
// blocks sent of the write in progress (`planned` 0: no whole-memory write was begun).
std::string crash_radio_line(const char* program, const char* device, int sig, int sent,
                             int planned, bool ended);
