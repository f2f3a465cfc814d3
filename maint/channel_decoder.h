// Channel blocks of a radio's memory read back into the channel slots they were built
// from, so that re-encoding a decoded slot gives the same block.
#pragma once

#include <cstdint>

#include "common/personality.h"
#include "image/layout.h"

// Name of a channel block: bytes 7 down to 0, eight characters and a NUL; eight blanks
// give an empty name, other names keep their trailing blanks.
void decode_channel_name(ConstBlock block, char (&name)[10]);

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
