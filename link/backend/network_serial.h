// A serial port on a serial server, reached over TCP: raw (the server's port already set to
// 1200 bit/s 8N1) or Telnet with the COM-PORT-OPTION (this device sets the line, checks the
// server's answers and purges the server's buffers before the radio is woken). A reader
// thread hands what arrives to the port's ring, as the POSIX device does.
//
// A network port cannot drain: each send returns when its characters would have left the
// server's transmitter at the line's bit rate, so the pause after a write starts when the
// radio has the last character. Every answer's time-out is lengthened by the network's
// round trip, measured when the connection opens or given with ?timeout=.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/device_text.h"
#include "link/backend/socket.h"
#include "link/device.h"
#include "link/serial_device.h"

struct NetworkAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

struct NetworkOptions {
  // Longest wait for the connection (the allowance of ?timeout= comes on top).
  std::chrono::milliseconds connect_timeout{5000};
  // Longest wait for each of the server's answers to the serial-port settings.
  std::chrono::milliseconds answer_timeout{3000};
  // How long a setting may go unanswered before it is sent again, within answer_timeout: a
  // server busy with several new clients at once may let one go unanswered.
  std::chrono::milliseconds resend_after{1000};
  // How long a fresh raw connection is watched for a server that turns it away (one that
  // already has a client says so and closes).
  std::chrono::milliseconds refusal_window{150};
  // How many times faster than real time the program's clock runs; 0: link_time_scale().
  unsigned time_scale = 0;
  // Finds the server's addresses; a getaddrinfo error code (0 for found). Empty: the
  // system's resolver.
  std::function<int(const std::string& host, int port, std::vector<NetworkAddress>& out)> resolve;
};

std::unique_ptr<SerialDevice> make_network_serial(const DeviceText& where,
                                                  NetworkOptions options = {});
// The port on the server for a port of its own, named PREFIX://HOST:PORT in messages.
DeviceSource network_device_at(const DeviceText& where, NetworkOptions options = {});
