/*
 * Carries a TCP connection over Winsock or POSIX sockets behind one set of calls, with errors
 * given as errno values on both. A caller opens a non-blocking socket and starts the connection;
 * on EINPROGRESS it waits for the outcome and reads it with socket_pending_error. After that it
 * polls, sends and receives, and takes the cause of a failure from socket_errno before another
 * socket call on the thread replaces it.
 */
#include "link/backend/socket.h"

#if defined(_WIN32)

namespace {

// Zero stays zero, so a socket with no pending error reads as connected; codes not listed become
// EIO.
int errno_of(int wsa_error) {
  switch (wsa_error) {
    case 0: return 0;
    case WSAEWOULDBLOCK: return EAGAIN;
    case WSAEINPROGRESS: return EINPROGRESS;
    case WSAEINTR: return EINTR;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAECONNRESET: return ECONNRESET;
    case WSAECONNABORTED: return ECONNABORTED;
    case WSAETIMEDOUT: return ETIMEDOUT;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    case WSAENOTCONN: return ENOTCONN;
    case WSAESHUTDOWN: return EPIPE;
    default: return EIO;
  }
}

}  // namespace

bool sockets_ready() {
  // The static's initializer runs once even when threads race here, and its result is kept: a
  // failed start is not tried again.
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

int socket_errno() { return errno_of(::WSAGetLastError()); }

int socket_pending_error(NativeSocket s) {
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return socket_errno();
  return errno_of(error);
}

SocketHandle open_stream_socket(int family) {
  if (!sockets_ready()) return SocketHandle();
  SocketHandle s(::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  u_long non_blocking = 1;
  // A socket that cannot be made non-blocking is closed and comes back empty, since callers count
  // on calls that never block.
  if (s && ::ioctlsocket(s.get(), static_cast<long>(FIONBIO), &non_blocking) != 0) s.reset();
  return s;
}

// Winsock says that a connection on its way would block.
int socket_connect(NativeSocket s, const void* address, int length) {
  if (::connect(s, static_cast<const sockaddr*>(address), length) == 0) return 0;
  const int error = ::WSAGetLastError();
  return error == WSAEWOULDBLOCK ? EINPROGRESS : errno_of(error);
}

// select, not WSAPoll: before Windows 10 2004 WSAPoll never reports a connection that
// failed, which would wait out the whole time-out; select names it among the exceptions.
int socket_wait_connected(NativeSocket s, int timeout_ms) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  // The time is split into seconds and microseconds: 2500 ms gives 2 s and 500000 us.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  return ::select(0, nullptr, &writable, &failed, &limit);
}

int socket_poll(pollfd* fds, unsigned count, int timeout_ms) {
  return ::WSAPoll(fds, count, timeout_ms);
}

long socket_send(NativeSocket s, const void* data, std::size_t size) {
  // Winsock takes an int length, so a larger size is cut to the largest int; the count returned
  // tells how much went.
  const int n = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
  return ::send(s, static_cast<const char*>(data), n, 0);
}

long socket_recv(NativeSocket s, void* data, std::size_t size) {
  const int n = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
  return ::recv(s, static_cast<char*>(data), n, 0);
}

void socket_shutdown(NativeSocket s) { (void)::shutdown(s, SD_BOTH); }

int socket_descriptor(NativeSocket s) {
  return s == NO_SOCKET ? -1 : static_cast<int>(::HandleToLong(reinterpret_cast<HANDLE>(s)));
}

#else

bool sockets_ready() { return true; }

int socket_errno() { return errno; }

int socket_pending_error(NativeSocket s) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

SocketHandle open_stream_socket(int family) {
  // Both flags are set as the socket is made, leaving no moment when another thread's fork and
  // exec could inherit it.
  return SocketHandle(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

int socket_connect(NativeSocket s, const void* address, int length) {
  return ::connect(s, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length)) == 0
             ? 0
             : errno;
}

int socket_wait_connected(NativeSocket s, int timeout_ms) {
  // poll reports POLLERR and POLLHUP unasked, so a failed connection ends the wait too.
  pollfd p{s, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r;
}

int socket_poll(pollfd* fds, unsigned count, int timeout_ms) {
  return ::poll(fds, count, timeout_ms);
}

long socket_send(NativeSocket s, const void* data, std::size_t size) {
  return ::send(s, data, size, MSG_NOSIGNAL);
}

long socket_recv(NativeSocket s, void* data, std::size_t size) { return ::recv(s, data, size, 0); }

void socket_shutdown(NativeSocket s) { (void)::shutdown(s, SHUT_RDWR); }

int socket_descriptor(NativeSocket s) { return s; }

#endif
