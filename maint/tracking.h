// The Tracking Data screen: the radio's tracking block as a table of hexadecimal points
// (low, medium and high of each level), edited and written back to the radio directly.
#pragma once

#include <atomic>

#include "link/radio_session.h"

#include <array>
#include <string>
#include <cstdint>
#include <span>

#include "image/layout.h"
#include "maint/write_back.h"

// The editable points: four rows of three, and on an 800 MHz radio three talkaround rows
// more. Each names one byte of the tracking block.
inline constexpr int TRACKING_POINTS = 3 * static_cast<int>(TRACKING_QUANTITY_COUNT);  // 21
inline constexpr int TRACKING_POINTS_NO_TALKAROUND = [] {  // 12
  int n = 0;
  for (const TrackingQuantity& q : TRACKING_QUANTITIES) n += q.talkaround ? 0 : 3;
  return n;
}();
extern const std::array<std::uint8_t, TRACKING_POINTS> TRACKING_POINT_BYTES;

// An 800 MHz radio reports the band letter 'Z' (or above); it has talkaround points.
bool is_800_radio(std::uint8_t band_letter);

// Stores the points into the tracking block T together with the in-between bytes, each the
// mean of its neighbours rounded down; the talkaround bytes only on an 800 MHz radio.
void store_tracking_points(std::span<std::uint8_t, BLOCK_SIZE> tracking,
                           const std::array<std::uint8_t, TRACKING_POINTS>& points,
                           bool band_800);

// Inside an open port: wakes the radio, checks that it is the radio `expected` describes
// (when given), stores the points into the image's tracking block,
// sends T[0] to T[17] (T[0] to T[30] on an 800 MHz radio) to 07E0h, pauses 1.00 s on the
// other radios, sends the block checksum to 07FFh and reads the 32 bytes back. The session
// is not ended here.
// A write the radio did not store leaves the image's block as read back, so that the next
// check compares with what the radio holds. The outcome is written; no_wake (nothing sent);
// other_radio or not_identified (said already: nothing sent); or failed, its fault the step
// (check: nothing sent; send: a command could not be handed to the port; read_back or
// differs: sent, but not read back as sent) and the link's cause, for the programming log.
WriteOutcome send_tracking(SerialPort& port, RadioImage& image,
                           const std::array<std::uint8_t, TRACKING_POINTS>& points,
                           const RadioIdentity* expected = nullptr,
                           const std::atomic<bool>* stop = nullptr);

// What a tracking write did, for the last line of a program stopped afterwards.
std::string tracking_write_report(const WriteOutcome& outcome);

// Validators of the point entries: up to FF, and the modulation points up to 1F. A text
// that is not hexadecimal, or too large, is refused with its message.
struct Window;
int validate_tracking_point(void* context, Window* window, void* value, char* text,
                            std::int8_t key, int index);
int validate_modulation_point(void* context, Window* window, void* value, char* text,
                              std::int8_t key, int index);

// The screen (the main menu's F6 is tracking_data): reads the radio's tracking block, shows
// it, and writes it on F5 after the warning window, each in a session of `setup` (its
// waiting messages held until the session ends). False when the radio could not be read (the read has said why); the title block
// is then as it was, else left with the screen's own title.
bool tracking_data_screen(const SessionSetup& setup);
