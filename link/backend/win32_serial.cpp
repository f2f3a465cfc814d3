#include "link/backend/win32_serial.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/radio_wire.h"
#include "link/clock.h"
#include "link/device.h"
#include "link/line_time.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Longest a transmitter may take beyond the characters' own time on the line.
constexpr auto kTransmitSlack = std::chrono::seconds(2);
// Characters' time without a byte after which the line counts as quiet.
constexpr long long kQuietChars = 3;
// The longest one read waits for a character, in milliseconds.
constexpr DWORD kReadSliceMs = 5;

// The errno that stands for a Windows error, so that messages name the cause as on Linux.
int errno_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_BAD_UNIT: return ENOENT;
    // A COM port is opened for exclusive use: "access denied" is another program holding it.
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_NOT_READY: case ERROR_DEVICE_NOT_CONNECTED: case ERROR_OPERATION_ABORTED: return EIO;
    default: return EIO;
  }
}

std::wstring wide(const std::string& text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// Whether `path` names the console the program runs in: CON, CONIN$ or CONOUT$, in any
// letter case, bare or as \\.\NAME.
bool names_the_console(const std::string& path) {
  const std::string device_prefix = "\\\\.\\";
  const std::string name = path.starts_with(device_prefix) ? path.substr(device_prefix.size()) : path;
  for (const char* console : {"CON", "CONIN$", "CONOUT$"})
    if (::lstrcmpiA(name.c_str(), console) == 0) return true;
  return false;
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  void reset() {
    if (h_ != nullptr) ::CloseHandle(h_);
    h_ = nullptr;
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_ = nullptr;
};

class Win32Serial : public SerialDevice {
 public:
  Win32Serial(std::string path, bool pace) : path_(std::move(path)), pace_(pace) {}
  ~Win32Serial() override { stop(); }

  LinkError start(ReceiveSink& sink) override {
    os_error_ = 0;
    if (names_the_console(path_)) return failed(LinkError::own_terminal, ENOTTY);
    // No sharing: a port another program holds refuses the open. Without overlapped I/O,
    // which Wine's COM ports do not complete.
    Handle port(::CreateFileW(wide(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    if (!port) {
      const int error = errno_for(::GetLastError());
      return failed(link_error_from_errno(error), error);
    }
    if (::GetFileType(port.get()) != FILE_TYPE_CHAR) return failed(LinkError::not_a_terminal, ENOTTY);
    // The console the program runs in (CON, CONIN$, CONOUT$) is a character device too:
    // taken as the radio's port, the radio's commands would go onto the user's screen.
    if (DWORD mode = 0; ::GetConsoleMode(port.get(), &mode)) return failed(LinkError::own_terminal, ENOTTY);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port.get(), &dcb)) return failed(LinkError::not_a_terminal, ENOTTY);
    port_ = std::move(port);
    if (!set_line(RADIO_BIT_RATE, 8, 1, 'N')) {
      port_.reset();
      return failed(LinkError::open_failed, EIO);
    }
    ::PurgeComm(port_.get(), PURGE_RXCLEAR | PURGE_TXCLEAR);  // what waited is stale
    ::EscapeCommFunction(port_.get(), SETDTR);
    ::EscapeCommFunction(port_.get(), SETRTS);
    stop_event_ = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_event_) {
      port_.reset();
      return failed(LinkError::open_failed, EIO);
    }
    sink_ = &sink;
    reader_ = std::thread([this] { read_loop(); });
    return LinkError::none;
  }

  void stop() override {
    if (reader_.joinable()) {
      ::SetEvent(stop_event_.get());
      reader_.join();
    }
    port_.reset();
    stop_event_.reset();
    sink_ = nullptr;
  }

  bool set_line(int bit_rate, int data_bits, int stop_bits, char parity) override {
    if (!port_ || bit_rate <= 0 || data_bits < 5 || data_bits > 8) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port_.get(), &dcb)) return false;
    dcb.BaudRate = static_cast<DWORD>(bit_rate);
    dcb.ByteSize = static_cast<BYTE>(data_bits);
    dcb.StopBits = stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Parity = parity == 'O' ? ODDPARITY : parity == 'E' ? EVENPARITY : NOPARITY;
    dcb.fParity = parity != 'N';
    dcb.fBinary = TRUE;
    // No flow control of either kind; the modem outputs stay on.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!::SetCommState(port_.get(), &dcb)) return false;
    bit_rate_ = bit_rate;
    bits_per_char_ = line_bits_per_char(data_bits, stop_bits, parity);
    pacer_.set_line(bit_rate_, bits_per_char_);
    char_time_us_ = wire_time(1).count();
    // A read returns as soon as characters have come, or empty after kReadSliceMs.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = kReadSliceMs;
    // A transmitter that does not take the characters within their time and the slack ends
    // the write short: a transmit time-out.
    t.WriteTotalTimeoutMultiplier = static_cast<DWORD>(char_time_us_.load() / 1000 + 1);
    t.WriteTotalTimeoutConstant =
        static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(kTransmitSlack).count());
    return ::SetCommTimeouts(port_.get(), &t) != FALSE;
  }

  int os_error() const override { return os_error_.load(); }
  // The crash handler's last "G9" goes straight onto the port through its handle.
  int descriptor() const override { return port_ ? static_cast<int>(::HandleToLong(port_.get())) : -1; }

  LinkError send(std::span<const std::uint8_t> bytes) override {
    if (!port_) return LinkError::device_lost;
    const auto start = SteadyClock::now();
    const auto on_line = wire_time(bytes.size());
    const auto deadline = start + on_line + kTransmitSlack;
    DWORD written = 0;
    if (!::WriteFile(port_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return failed(LinkError::device_lost, errno_for(::GetLastError()));
    if (written < bytes.size()) return LinkError::transmit_timeout;
    // The write completes when the driver has the characters: wait while it still holds
    // some, within the bound.
    for (;;) {
      COMSTAT st{};
      DWORD errors = 0;
      if (!::ClearCommError(port_.get(), &errors, &st) || st.cbOutQue == 0) break;
      if (SteadyClock::now() >= deadline) return LinkError::transmit_timeout;
      std::this_thread::sleep_for(std::max(wire_time(st.cbOutQue), std::chrono::microseconds(1000)));
    }
    if (pace_) {
      pacer_.set_time_scale(link_time_scale());
      std::this_thread::sleep_until(pacer_.sent(bytes.size(), start));
    }
    return LinkError::none;
  }

 private:
  LinkError failed(LinkError cause, int error) {
    os_error_ = error;
    return cause;
  }

  // How long `chars` characters take on the line, on the program's clock.
  std::chrono::microseconds wire_time(std::size_t chars) const {
    return line_time(chars, bit_rate_, bits_per_char_, link_time_scale());
  }

  // Reads until asked to stop. Each read returns with the first characters that come, or
  // empty after a few milliseconds, so that a send (which waits for a read in progress on
  // a port opened without overlapped I/O) is held no longer than that; empty reads adding
  // up to the line's quiet time after a delivery tell the ring.
  void read_loop() {
    std::uint8_t buf[4096];
    bool delivered = false;
    auto last = SteadyClock::now();
    while (::WaitForSingleObject(stop_event_.get(), 0) == WAIT_TIMEOUT) {
      DWORD n = 0;
      if (!::ReadFile(port_.get(), buf, sizeof buf, &n, nullptr)) return lost();
      if (n > 0) {
        sink_->received({buf, static_cast<std::size_t>(n)});
        delivered = true;
        last = SteadyClock::now();
      } else if (delivered && SteadyClock::now() - last >=
                                  std::chrono::microseconds(char_time_us_.load() * kQuietChars)) {
        delivered = false;
        sink_->line_quiet();
      }
    }
  }

  void lost() {  // the reader's end: the device has gone
    os_error_ = errno_for(::GetLastError());
    sink_->device_lost();
  }

  std::string path_;
  bool pace_ = false;
  std::atomic<int> os_error_{0};
  Handle port_;
  Handle stop_event_;
  ReceiveSink* sink_ = nullptr;
  std::thread reader_;
  int bit_rate_ = RADIO_BIT_RATE;
  int bits_per_char_ = RADIO_BITS_PER_CHAR;
  LinePacer pacer_;
  std::atomic<long long> char_time_us_{
      line_time(1, RADIO_BIT_RATE, RADIO_BITS_PER_CHAR, link_time_scale()).count()};
};

// Friendly names of the ports Windows knows as devices ("USB Serial Port (COM3)"), by port.
std::vector<ComPort> friendly_names() {
  std::vector<ComPort> names;
  const HDEVINFO set = ::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t port[64] = {};
    DWORD size = sizeof port - sizeof(wchar_t);
    DWORD type = 0;
    const bool has_port = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                             reinterpret_cast<BYTE*>(port), &size) == ERROR_SUCCESS &&
                          type == REG_SZ;
    ::RegCloseKey(key);
    if (!has_port) continue;
    wchar_t friendly[256] = {};
    if (::SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME, nullptr,
                                            reinterpret_cast<BYTE*>(friendly),
                                            sizeof friendly - sizeof(wchar_t), nullptr))
      names.push_back({narrow(port), narrow(friendly)});
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return names;
}

}  // namespace

std::unique_ptr<SerialDevice> make_win32_serial_at(const std::string& path, bool pace) {
  return std::make_unique<Win32Serial>(path, pace);
}

std::vector<ComPort> list_com_ports() {
  std::vector<ComPort> ports;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      wchar_t value_name[256];
      DWORD name_len = 256;
      wchar_t data[64] = {};
      DWORD data_size = sizeof data - sizeof(wchar_t);
      DWORD type = 0;
      const LONG r = ::RegEnumValueW(key, i, value_name, &name_len, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &data_size);
      if (r == ERROR_NO_MORE_ITEMS) break;
      if (r != ERROR_SUCCESS || type != REG_SZ) continue;
      ports.push_back({narrow(data), {}});
    }
    ::RegCloseKey(key);
  }
  for (const ComPort& f : friendly_names())
    for (ComPort& p : ports)
      if (p.name == f.name) p.friendly_name = f.friendly_name;
  std::sort(ports.begin(), ports.end(), [](const ComPort& a, const ComPort& b) {
    return com_port_number(a.name) < com_port_number(b.name);
  });
  return ports;
}
