// The tracking block read and written by its quantities (image/memory_map.h): whether a
// radio has tracking data, the levels of a calibration point, and the bytes between the
// points.
#pragma once

#include <cstddef>

#include "image/channel_decoder.h"
#include "image/layout.h"

// Tracking data are present when one level point of the quantities every radio has is
// set, and complete when all of them are.
struct TrackingPresence {
  bool present = false;
  bool complete = false;
};
TrackingPresence tracking_presence(ConstBlock tracking);

// The levels of calibration point `point` (0 low, 1 medium, 2 high) of the quantities every
// radio has, or of the talkaround ones, which have no squelch point: reading leaves the
// squelch level alone there, and keeps only the modulation's five bits.
void read_tracking_point(ConstBlock tracking, std::size_t point, bool talkaround, LevelSet& levels);
void write_tracking_point(Block tracking, std::size_t point, bool talkaround, const LevelSet& levels);

// Each byte between two points of a quantity takes their mean, rounded down; the talkaround
// quantities' only when `talkaround`.
void store_tracking_means(Block tracking, bool talkaround);
