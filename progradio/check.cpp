/*
 * Gathers refusal texts in one vector that the helpers only append to, so they come out in the
 * order the record is walked. The radio type and the identification select a layout, and the
 * layout selects the walk: a single list that ends at the first empty slot, or a grid of modes and
 * channels. Both walks test a slot's receive code first and hand slots in use to the same channel
 * check.
 */
#include "progradio/check.h"

#include <cstdio>
#include <string>

#include "common/text.h"
#include "image/layout.h"
#include "image/tone_encoder.h"

namespace {

// The highest code accepted, with bit 15 clear: 32767 passes, 32768 is reported.
constexpr int MAX_FREQUENCY_CODE = 32767;

std::string channel_name(Layout layout, int mode, int channel) {
  if (layout == Layout::standard) return text_printf("Channel %d", channel);
  return text_printf("Channel %d of mode %d", channel, mode);
}

void check_tone(std::vector<std::string>& out, const std::string& where, const char* side,
                std::uint16_t tone_word, Layout layout) {
  // The mask drops the flags that share the word with the value, which is in tenths of a hertz:
  // 670 gives 67.0.
  const double hz = (tone_word & TONE_VALUE_MASK) / 10.0;
  // Returning here keeps zero away from the divider calculation and gives it a single text.
  if (hz == 0.0) {
    out.push_back(text_printf("%s: %s tone frequency 0.0 Hz", where.c_str(), side));
    return;
  }
  // Lower tones need larger dividers, and the boundary depends on the layout: in Standard 53.7 Hz
  // rounds to 256 and is reported, while 53.8 Hz passes.
  if (tone_divider(hz, layout).m > 255) {
    out.push_back(text_printf("%s: %s tone frequency %.1f Hz is too low", where.c_str(), side, hz));
  }
}

// Codes, tones: what the encoder of a channel in use relies on.
void check_channel(std::vector<std::string>& out, const ChannelSlot& slot, Layout layout,
                   int mode, int channel) {
  const std::string where = channel_name(layout, mode, channel);
  // Only the transmit code is compared here; callers have already ruled out a receive code that is
  // zero or too large.
  if (slot.tx_code > MAX_FREQUENCY_CODE) {
    out.push_back(text_printf("%s: transmit frequency code %u is above %d", where.c_str(),
                         static_cast<unsigned>(slot.tx_code), MAX_FREQUENCY_CODE));
  }
  // Digital and absent tones have no divider, so their values are not examined.
  if (tx_side_tone(slot) == SideTone::frequency) {
    check_tone(out, where, "transmit", slot.tx_tone, layout);
  }
  if (rx_side_tone(slot) == SideTone::frequency) {
    check_tone(out, where, "receive", slot.rx_tone, layout);
  }
}

void check_receive_code(std::vector<std::string>& out, const ChannelSlot& slot, Layout layout,
                        int mode, int channel) {
  out.push_back(text_printf("%s: receive frequency code %u is above %d",
                       channel_name(layout, mode, channel).c_str(),
                       static_cast<unsigned>(slot.rx_code), MAX_FREQUENCY_CODE));
}

void check_standard(std::vector<std::string>& out, const PersonalityRecord& r) {
  // The list runs to the first slot without a receive frequency; a code too large to be a
  // frequency would end it early and drop the channels behind it.
  int used = 0;
  // The index is tested before the slot is read, so a completely full table ends the loop without
  // reading past it.
  for (int i = 0; i < SLOT_COUNT && r.channels[i].rx_code != 0; ++i) {
    const ChannelSlot& slot = r.channels[i];
    if (slot.rx_code > MAX_FREQUENCY_CODE) {
      check_receive_code(out, slot, Layout::standard, 1, i + 1);
      break;
    }
    check_channel(out, slot, Layout::standard, 1, i + 1);
    ++used;
  }
  if (used > static_cast<int>(MAX_STANDARD_BLOCKS)) {
    out.push_back(text_printf("%d channels: the radio holds at most %zu", used, MAX_STANDARD_BLOCKS));
  }
}

void check_scan_system(std::vector<std::string>& out, const PersonalityRecord& r) {
  const int modes = r.mode_count;
  const int per_mode = r.channels_per_mode;
  bool counts_ok = true;
  if (modes == 0) {
    out.push_back("No modes");
    counts_ok = false;
  } else if (modes > MAX_MODES) {
    out.push_back(text_printf("%d modes: the radio holds at most %d", modes, MAX_MODES));
    counts_ok = false;
  }
  if (per_mode == 0) {
    out.push_back("No channels per mode");
    counts_ok = false;
  } else if (per_mode > MAX_CHANNELS_PER_MODE) {
    out.push_back(text_printf("%d channels per mode: the radio holds at most %d", per_mode,
                         MAX_CHANNELS_PER_MODE));
    counts_ok = false;
  }
  // Both counts are judged before leaving, so two bad counts give two texts. Going on would ask
  // mode_slot for positions outside the grid.
  if (!counts_ok) return;
  // Each count can be in range while the product is not: 5 modes of 10 channels make 50, above 48.
  // The slots are still checked afterwards.
  if (modes * per_mode > static_cast<int>(MAX_SCAN_SYSTEM_BLOCKS)) {
    out.push_back(text_printf("%d modes of %d channels: the radio holds at most %zu channels",
                         modes, per_mode, MAX_SCAN_SYSTEM_BLOCKS));
  }
  for (int m = 1; m <= modes; ++m) {
    for (int j = 1; j <= per_mode; ++j) {
      const ChannelSlot& slot = mode_slot(r, m, j);
      if (slot.rx_code > MAX_FREQUENCY_CODE) {
        check_receive_code(out, slot, Layout::scan_system, m, j);
      } else if (slot.rx_code != 0) {
        // An unused slot is skipped without ending the walk, unlike in the Standard list.
        check_channel(out, slot, Layout::scan_system, m, j);
      }
    }
  }
}

}  // namespace

std::vector<std::string> check_personality(const PersonalityRecord& record,
                                           std::string_view identification) {
  std::vector<std::string> out;
  if (record.radio_type > RADIO_STANDARD) {
    out.push_back(text_printf("Radio type %u is not Scan, System or Standard",
                         static_cast<unsigned>(record.radio_type)));
  }
  if (record.band >= BAND_COUNT) {
    out.push_back(text_printf("Band code %u is not a known band", static_cast<unsigned>(record.band)));
  }
  // An unknown band still lets the channels be checked, but an unknown type gives no layout to
  // check against.
  if (record.radio_type > RADIO_STANDARD) return out;
  // The type alone does not decide: a Standard personality for a radio of code 5 takes the
  // Scan/System walk and its limit of 48.
  if (programming_layout(record.radio_type, radio_code(identification)) == Layout::standard) {
    check_standard(out, record);
  } else {
    check_scan_system(out, record);
  }
  return out;
}
