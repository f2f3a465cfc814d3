// The Windows back ends (under Wine in the build): what the COM device refuses, what the
// network device over Winsock says of a server it cannot reach, and the crash guard's last
// write through a device's handle.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/device_text.h"
#include "link/backend/crash_hooks.h"
#include "link/backend/network_serial.h"
#include "link/device.h"
#include "link/port.h"
#include "platform/crash_signals.h"

namespace {

class NoSink : public ReceiveSink {
 public:
  void received(std::span<const std::uint8_t>) override {}
  void device_lost() override {}
};

// The console the program runs in is never taken for a radio's port, however it is named.
TEST(Win32Serial, TheConsoleIsRefusedAsTheOwnTerminal) {
  for (const char* name : {"CON", "conin$", "CONOUT$", "\\\\.\\CONIN$", "\\\\.\\con"}) {
    NoSink sink;
    const auto device = open_device(device_source(name));
    ASSERT_TRUE(device) << name;
    EXPECT_EQ(device->start(sink), LinkError::own_terminal) << name;
    device->stop();
  }
}

TEST(Win32Serial, AComPortThatIsNotThereIsNoDevice) {
  SerialPort port(device_source("COM199"));
  EXPECT_EQ(port.open(), LinkError::no_device);
  EXPECT_FALSE(port.is_open());
}

// The network device over Winsock says why a server cannot be reached, as on Linux: a
// port nothing listens on refuses the connection, a name that does not resolve is no host.
TEST(Win32Network, AServerThatIsNotThereSaysWhy) {
  // A loopback port that was free a moment ago.
  ASSERT_TRUE(sockets_ready());
  SocketHandle probe = open_stream_socket(AF_INET);
  ASSERT_TRUE(probe);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  probe.reset();
  const std::string free_port = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  NoSink sink;
  const auto refused = open_device(device_source(free_port));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->start(sink), LinkError::connection_refused) << free_port;

  DeviceText where;
  std::string error;
  ASSERT_TRUE(parse_device_text("rfc2217://radio-server.invalid:2217", where, error)) << error;
  NetworkOptions options;
  options.resolve = [](const std::string&, int, std::vector<NetworkAddress>&) { return EAI_NONAME; };
  const auto nowhere = make_network_serial(where, options);
  EXPECT_EQ(nowhere->start(sink), LinkError::host_not_found);
}

// The crash handler ends a session with a write through the handle the device gave as its
// descriptor; a handle that is no COM port has nothing to drain.
TEST(Win32CrashHooks, TheLastWriteGoesThroughTheDevicesHandle) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 64));
  const int handle = static_cast<int>(::HandleToLong(write_end));
  const long long deadline = crash_now_ns() + 1'000'000'000LL;
  crash_drain(handle, deadline);
  EXPECT_TRUE(crash_send(handle, "G9", 2, deadline));
  char got[3] = {};
  DWORD n = 0;
  ASSERT_TRUE(::ReadFile(read_end, got, 2, &n, nullptr));
  EXPECT_EQ(std::string(got, n), "G9");
  ::CloseHandle(read_end);
  EXPECT_FALSE(crash_send(handle, "G9", 2, deadline)) << "the reader has gone";
  ::CloseHandle(write_end);
  EXPECT_NE(crash_thread_id(), 0);
}

// A network port's descriptor is its socket, which takes the last write with send.
TEST(Win32CrashHooks, TheLastWriteGoesOntoTheSocket) {
  ASSERT_TRUE(sockets_ready());
  SocketHandle listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  SocketHandle client(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  SocketHandle server(::accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(server);
  EXPECT_TRUE(crash_send(socket_descriptor(client.get()), "G9", 2, crash_now_ns() + 1'000'000'000LL));
  char got[3] = {};
  EXPECT_EQ(::recv(server.get(), got, 2, 0), 2);
  EXPECT_EQ(std::string(got, 2), "G9");
}

}  // namespace
