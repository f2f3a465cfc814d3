// What the maintenance program keeps for the whole run: the program-wide settings, the
// display base, the editing model and the stop request of a signal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "link/radio_session.h"
#include "maint/model.h"
#include "screen/frame.h"

// The maker line and product title of every title block.
inline constexpr const char* MAINT_MAKER = TITLE_MAKER;
inline constexpr const char* MAINT_PRODUCT = TITLE_PRODUCT;

// Exit statuses of maint.
inline constexpr int MAINT_EXIT_OK = 0;
inline constexpr int MAINT_EXIT_SCREEN = 1;        // the screen could not be set up
inline constexpr int MAINT_EXIT_USAGE = 2;
inline constexpr int MAINT_EXIT_UNKNOWN_BAND = 252;  // "Split not programmed."

struct MaintContext {
  std::string program_dir;
  std::uint8_t split_code = 0;   // settings file byte 6, then each readout's
  std::uint8_t port_digit = 1;   // shown on the main menu
  bool hex_base = true;          // levels shown in hexadecimal (else decimal)
  EditModel model;
  // Set from a signal handler: end at the next safe point.
  const std::atomic<bool>* stop = nullptr;
  // Where the link's messages and maint's own go (the message box while maint_run runs;
  // standard error when null), the device of every session (device_source) and the wake
  // and ready bytes of its radio.
  LinkEvents* events = nullptr;
  DeviceSource device;
  WireBytes wire;
  // --trace: every byte of every session and the link's messages (null: none).
  PortTrace* trace = nullptr;
  // The clock of every session (null: the program's, system_link_clock()); a test's fake one.
  LinkClock* clock = nullptr;
  // The program must end after the activity (the unknown band); its status.
  int end_status = -1;
  // What the user is told at the end of a stopped run (has the channel been written?).
  std::string stop_report;
  // The outcome of the latest channel write, for that report.
  std::string last_write;
  bool log_warning_shown = false;
  // Called once the screen is up (the program takes SIGTERM and SIGHUP there).
  void (*on_screen_started)() = nullptr;

  bool stop_requested() const { return stop != nullptr && stop->load(); }
  LinkEvents& link_events() const { return events != nullptr ? *events : stderr_link_events(); }
  // Every session of maint: on the context's port and device, stopped by its stop
  // request, its waiting messages held until the radio has left programming mode.
  SessionSetup session() const {
    return {.events = events, .device = device, .wire = wire, .stop = stop,
            .hold_waiting_messages = true, .trace = trace, .clock = clock};
  }
};
