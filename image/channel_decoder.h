// Channel blocks of a radio's memory read back into the channel slots they were built
// from, so that re-encoding a decoded slot gives the same block.
#pragma once

#include <cstdint>

#include "common/personality.h"
#include "image/layout.h"

// True when f is a whole multiple of the step, within 2e-11 of the quotient: the test that
// tells a 5 kHz frequency from a 6.25 kHz one.
bool whole_multiple(double f, double step);

// Name of a channel block: bytes 7 down to 0, eight characters and a NUL; eight blanks
// give an empty name, other names keep their trailing blanks.
void decode_channel_name(ConstBlock block, char (&name)[10]);

// The four level bytes of one channel. Only the power level the channel transmits with is
// taken from its block; the other stays 0.
struct LevelSet {
  std::uint8_t high_power = 0;
  std::uint8_t low_power = 0;
  std::uint8_t modulation = 0;  // 0 to 31
  std::uint8_t squelch = 0;     // squelch opening
};

// The byte of a channel block that holds a power level: the Standard layout keeps one power
// byte, the level the channel transmits with; the Scan/System layout keeps the high and the
// low level apart.
const MapField& power_level_field(Layout layout, bool high);

// Levels of a channel block; `slot` is the block decoded already (its high-power flag
// decides the power level of a Scan/System block).
LevelSet decode_levels(ConstBlock block, Layout layout, const ChannelSlot& slot);
// The levels back into a channel block: squelch opening (and the closing above it), the
// power level the channel transmits with (by `slot`'s high-power flag) and modulation.
// The other power level, the marks and the checksum are left alone.
void put_levels(Block block, Layout layout, const ChannelSlot& slot, const LevelSet& levels);

// Frequency codes, step bits, tones, option flags and cct value of one block into `slot`
// (its name is left alone). `band` is the radio's band code and `origin` the frequency of
// code 1 in it. The Scan/System layout also sets bit 0 of `star_flags` for a QX Star
// channel and sets bit 6 of `radio_flags` from the block.
void decode_channel_slot(ConstBlock block, Layout layout, int band, double origin,
                         ChannelSlot& slot, std::uint8_t& star_flags, std::uint8_t& radio_flags);

// The same into the slot of mode `mode` (1-8) and channel `channel` (1-48) of the record,
// or channel `channel` (1-62) of the list in the Standard layout, with the record's band.
// A mode or channel outside those ranges is not decoded.
void decode_channel_block(ConstBlock block, Layout layout, PersonalityRecord& record, int mode,
                          int channel);
