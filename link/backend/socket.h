// The network device's TCP socket: an owning handle and the few calls whose spelling differs
// between POSIX sockets and Winsock. Errors come back as the errno values POSIX gives (EAGAIN
// for a call that would block, EINPROGRESS for a connection on its way, ECONNREFUSED), so
// that the device reads the same on both.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>

#if defined(_WIN32)
using NativeSocket = SOCKET;
inline constexpr NativeSocket NO_SOCKET = INVALID_SOCKET;
#else
using NativeSocket = int;
inline constexpr NativeSocket NO_SOCKET = -1;
#endif

class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(NativeSocket s) : s_(s) {}
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  SocketHandle(SocketHandle&& o) noexcept : s_(o.s_) { o.s_ = NO_SOCKET; }
  SocketHandle& operator=(SocketHandle&& o) noexcept {
    if (this != &o) {
      reset();
      s_ = o.s_;
      o.s_ = NO_SOCKET;
    }
    return *this;
  }
  ~SocketHandle() { reset(); }
  NativeSocket get() const { return s_; }
  explicit operator bool() const { return s_ != NO_SOCKET; }
  void reset() {
    if (s_ == NO_SOCKET) return;
#if defined(_WIN32)
    ::closesocket(s_);
#else
    ::close(s_);
#endif
    s_ = NO_SOCKET;
  }

 private:
  NativeSocket s_ = NO_SOCKET;
};

// Makes the system's sockets ready for use, once for the process (Winsock's start); false
// when it has none to give. Every other call here comes after it.
bool sockets_ready();
// The error of the latest socket call on this thread, as an errno value.
int socket_errno();
// The error a socket holds (SO_ERROR: how a connection on its way ended), as an errno value.
int socket_pending_error(NativeSocket s);
// A stream socket of `family` that never blocks and that no program the process starts
// inherits; empty on failure.
SocketHandle open_stream_socket(int family);
// Starts a connection of the non-blocking socket to `address` (of `length` bytes): 0 when
// it is made at once, EINPROGRESS while it is on its way, else why it failed.
int socket_connect(NativeSocket s, const void* address, int length);
// Waits up to `timeout_ms` for a connection on its way to be made or to fail: above 0 when
// it has (socket_pending_error says which), 0 when the time ran out, below 0 on an error.
int socket_wait_connected(NativeSocket s, int timeout_ms);
// poll(2), or WSAPoll.
int socket_poll(pollfd* fds, unsigned count, int timeout_ms);
// send(2) without SIGPIPE, and recv(2); -1 with socket_errno() on failure.
long socket_send(NativeSocket s, const void* data, std::size_t size);
long socket_recv(NativeSocket s, void* data, std::size_t size);
// No more sending or receiving on the socket (it stays open).
void socket_shutdown(NativeSocket s);
// The socket as SerialDevice::descriptor gives it: a descriptor, or on Windows a kernel
// handle, whose 32 significant bits an int holds.
int socket_descriptor(NativeSocket s);
