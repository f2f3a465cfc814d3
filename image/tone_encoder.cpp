/*
 * Turns the tone words of a channel slot into the tone bytes of its image block. The encode
 * functions first classify their side as none, digital or frequency, and then one writer fills the
 * three code bytes. For a frequency the writer takes its settings from tone_divider, which holds
 * the arithmetic of both layouts. The transmit encoder also stores the tone level, which depends
 * on the transmit side alone. Nothing is kept between calls.
 */
#include "image/tone_encoder.h"

#include <cmath>

#include "common/bits.h"
#include "image/tables.h"

namespace {

// Above its boundary a layout counts in steps of 4 instead of 8, which is finer but needs a larger
// divider. Lower boundaries would overflow the byte: in the Standard layout 105 Hz with step 4
// gives 256, while tones just above 106 Hz give 254.
constexpr double STANDARD_PRESCALE_BOUNDARY = 106.0;
constexpr double SCAN_SYSTEM_PRESCALE_BOUNDARY = 110.0;
constexpr double LOW_TONE_BOUNDARY = 90.0;
constexpr double OVERSAMPLING = 32.0;

// The value is in tenths of a hertz, 1000 being 100.0 Hz. For a digital code the same bits hold
// the code number.
double tone_hz(std::uint16_t tone_word) { return (tone_word & TONE_VALUE_MASK) / 10.0; }
int tone_value(std::uint16_t tone_word) { return tone_word & TONE_VALUE_MASK; }

// Highest byte first: 0x640E37 is stored as 64, 0E, 37.
void write_digital(Block block, std::size_t at, std::uint32_t word) {
  block[at] = static_cast<std::uint8_t>((word >> 16) & 0xFF);
  block[at + 1] = static_cast<std::uint8_t>((word >> 8) & 0xFF);
  block[at + 2] = static_cast<std::uint8_t>(word & 0xFF);
}

void write_none(Block block, std::size_t at, Layout layout) {
  const std::span<std::uint8_t> code = std::span<std::uint8_t>(block).subspan(at, 3);
  code[0] = 0;
  // Standard owns the whole second byte; Scan/System clears just the prescale field and leaves the
  // other bits as they were.
  if (layout == Layout::standard) code[1] = 0;
  else ch::tone_code::prescale.put(code, 0);
  code[2] = 0;
}

// Tone frequency of one side; `tx` picks the transmit bits of bytes 28 and 30 and the
// transmit arrangement of the Scan/System second byte.
void write_frequency(Block block, std::size_t at, double t, Layout layout, bool tx) {
  const ToneDivider d = tone_divider(t, layout);
  // The tone_code fields count from the first byte of the code, so the same fields serve the
  // transmit and receive positions.
  const std::span<std::uint8_t> code = std::span<std::uint8_t>(block).subspan(at, 3);
  code[0] = low8(d.m);
  code[2] = 0;
  // Exactly 90.0 Hz still counts as low.
  const bool low_tone = !(t > LOW_TONE_BOUNDARY);
  if (layout == Layout::standard) {
    code[1] = static_cast<std::uint8_t>(d.prescale + (low_tone ? 40 : 8));
    (tx ? ch::tx_tone_above : ch::rx_tone_above).set(block, d.generated_hz > t);
    (tx ? ch::tx_tone_error : ch::rx_tone_error).put(block, static_cast<std::uint64_t>(d.error));
    return;
  }
  const auto e = static_cast<std::uint64_t>(d.error & 0x0F);
  // Cleared first because the field writes below change only their own bits.
  code[1] = 0;
  ch::tone_code::prescale.put(code, static_cast<std::uint64_t>(d.prescale));
  if (tx) {
    ch::tone_code::tx_low_tone.set(code, low_tone);
    ch::tone_code::tx_error.put(code, e);
  } else {
    ch::tone_code::rx_low_tone.set(code, low_tone);
    ch::tone_code::rx_error_low.put(code, e);
    // The receive error is split: 11 (binary 1011) puts 3 in the low field and 2 in the high one.
    ch::tone_code::rx_error_high.put(code, e >> 2);
  }
}

}  // namespace

SideTone tx_side_tone(const ChannelSlot& slot) {
  switch (tx_tone_type(slot)) {
    case ToneType::none: return SideTone::none;
    case ToneType::frequency: return SideTone::frequency;
    default: return SideTone::digital;
  }
}

SideTone rx_side_tone(const ChannelSlot& slot) {
  // The value is tested before the type, unlike on the transmit side, where a frequency of 0 stays
  // a frequency.
  if (tone_value(slot.rx_tone) == 0) return SideTone::none;
  return rx_tone_type(slot) == ToneType::frequency ? SideTone::frequency : SideTone::digital;
}

ToneDivider tone_divider(double t, Layout layout) {
  ToneDivider d;
  if (!(t > 0.0)) return d;  // 0 Hz has no divider; such a channel is refused before building
  if (layout == Layout::standard) {
    const bool high = t > STANDARD_PRESCALE_BOUNDARY;
    const double h = high ? 40.0 : 36.0;
    const double g = high ? 4.0 : 8.0;
    d.prescale = high ? 2 : 3;
    // For 100 Hz: 3579545 / 3200 = 1118.61, less 36 and over 8 is 135.33, so m is 135 and the tone
    // produced is 100.234 Hz.
    d.m = trunc_to_int((TONE_CLOCK_HZ / (t * OVERSAMPLING) - h) / g + 0.5);
    d.generated_hz = TONE_CLOCK_HZ / ((g * static_cast<double>(d.m) + h) * OVERSAMPLING);
    d.error = trunc_to_int(std::fabs(d.generated_hz - t) * 10.0 + 0.5);
  } else {
    const bool high = t > SCAN_SYSTEM_PRESCALE_BOUNDARY;
    const double g = high ? 4.0 : 8.0;
    d.prescale = high ? 2 : 3;
    // Truncating makes m + 0.5 at most the exact ratio, so the tone produced is not below the
    // nominal one. For 100 Hz: 139.83 - 0.5 gives 139.
    d.m = trunc_to_int(TONE_CLOCK_HZ / (t * g * OVERSAMPLING) - 0.5);
    d.generated_hz = TONE_CLOCK_HZ / ((static_cast<double>(d.m) + 0.5) * g * OVERSAMPLING);
    d.error = trunc_to_int(std::fabs(d.generated_hz - t) * 10.0);
  }
  return d;
}

std::uint32_t tx_code_word(const ChannelSlot& slot) {
  return word_for_code(tone_value(slot.tx_tone), false);
}

std::uint32_t rx_code_word(const ChannelSlot& slot, int band) {
  // Inversion selects the word of the inverse code: 23 on band 0 sends the word of 47.
  return word_for_code(tone_value(slot.rx_tone), band == 0 || band == 1);
}

std::int64_t tone_level(const ChannelSlot& slot) {
  double factor = 67.0;
  switch (tx_side_tone(slot)) {
    case SideTone::none: break;
    case SideTone::digital: factor = 135.0; break;
    case SideTone::frequency: factor = tone_hz(slot.tx_tone); break;
  }
  return trunc_to_int(slot.cct * factor / 128.0);
}

void encode_tx_tone(Block block, const ChannelSlot& slot, Layout layout) {
  switch (tx_side_tone(slot)) {
    case SideTone::none:
      write_none(block, ch::tx_tone.offset, layout);
      break;
    case SideTone::digital:
      write_digital(block, ch::tx_tone.offset, tx_code_word(slot));
      break;
    case SideTone::frequency:
      write_frequency(block, ch::tx_tone.offset, tone_hz(slot.tx_tone), layout, true);
      break;
  }
  // Only the low byte is kept: cct 255 with a digital code gives 268, stored as 12.
  ch::tone_level.at(block) = low8(tone_level(slot));
}

void encode_rx_tone(Block block, const ChannelSlot& slot, int band, Layout layout) {
  switch (rx_side_tone(slot)) {
    case SideTone::none:
      write_none(block, ch::rx_tone.offset, layout);
      break;
    case SideTone::digital:
      write_digital(block, ch::rx_tone.offset, rx_code_word(slot, band));
      break;
    case SideTone::frequency:
      write_frequency(block, ch::rx_tone.offset, tone_hz(slot.rx_tone), layout, false);
      break;
  }
}
