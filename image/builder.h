// The radio image built from a personality: header, channel blocks, mode table and
// signalling regions in the layout the radio needs, over the bytes read from the radio.
#pragma once

#include <ctime>
#include <functional>
#include <string_view>

#include "common/personality.h"
#include "image/header.h"
#include "image/layout.h"

// Shows an informational text to the user and waits until it has been seen.
using BuildNotifier = std::function<void(const char*)>;

inline constexpr const char* MSG_SCAN_ST_P1_GROUP1 =
    "Scan w/ ST & P1 = Selected Chan not supported for Grp 1";

// Builds the image for `record` into `image`, which holds the bytes read from the radio
// (header bytes 0-9, byte 1571 and the tracking block) and zeros elsewhere. `when` is the
// local time the build began. `notify` receives the one message the builder may show.
// The record must have passed check_personality.
void build_image(const PersonalityRecord& record, RadioImage& image,
                 std::string_view identification, const std::tm& when,
                 const BuildNotifier& notify);

// Absolute channel number of a mode and channel, in one byte.
std::uint8_t absolute_channel(int mode, int channel, int stride);

void build_standard_header(const PersonalityRecord& record, RadioImage& image);
void build_scan_system_header(const PersonalityRecord& record, RadioImage& image, int radio_code,
                              const BuildNotifier& notify);
void build_mode_table(const PersonalityRecord& record, RadioImage& image, int radio_code);
