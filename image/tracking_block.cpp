/*
 * Reads and writes the tracking block through its table of quantities. A calibration point is
 * reached by picking the normal or the talkaround set of quantities and then indexing by point.
 * store_tracking_means works from the points already in the block, so it has to run after they are
 * written.
 */
#include "image/tracking_block.h"

namespace {

struct PointSet {
  TrackingIndex high_power, low_power, modulation;
};
constexpr PointSet NORMAL{TQ_HIGH_POWER, TQ_LOW_POWER, TQ_MODULATION};
constexpr PointSet TALKAROUND{TQ_TA_HIGH_POWER, TQ_TA_LOW_POWER, TQ_TA_MODULATION};

}  // namespace

TrackingPresence tracking_presence(ConstBlock t) {
  int levels = 0, set = 0;
  for (const TrackingQuantity& q : TRACKING_QUANTITIES) {
    if (q.talkaround) continue;
    for (const std::size_t p : q.points) {
      ++levels;
      // A zero byte counts as not set, so a single zero level makes the data present but
      // incomplete.
      if (t[p] != 0) ++set;
    }
  }
  return {set > 0, set == levels};
}

void read_tracking_point(ConstBlock t, std::size_t point, bool talkaround, LevelSet& l) {
  const PointSet& s = talkaround ? TALKAROUND : NORMAL;
  if (!talkaround) l.squelch = t[tracking_point(TQ_SQUELCH, point)];
  l.high_power = t[tracking_point(s.high_power, point)];
  l.low_power = t[tracking_point(s.low_power, point)];
  // Five bits give a mask of 31, so a byte of 0xFF reads as 31.
  const unsigned modulation_max = (1u << TRACKING_QUANTITIES[s.modulation].bits) - 1;
  l.modulation = static_cast<std::uint8_t>(t[tracking_point(s.modulation, point)] & modulation_max);
}

void write_tracking_point(Block t, std::size_t point, bool talkaround, const LevelSet& l) {
  const PointSet& s = talkaround ? TALKAROUND : NORMAL;
  if (!talkaround) t[tracking_point(TQ_SQUELCH, point)] = l.squelch;
  t[tracking_point(s.high_power, point)] = l.high_power;
  t[tracking_point(s.low_power, point)] = l.low_power;
  t[tracking_point(s.modulation, point)] = l.modulation;
}

void store_tracking_means(Block t, bool talkaround) {
  for (const TrackingQuantity& q : TRACKING_QUANTITIES) {
    if (!q.between || (q.talkaround && !talkaround)) continue;
    const auto& p = q.points;
    // The sum is formed as int and cannot wrap: 200 and 101 give 150.
    t[p[0] + 1] = static_cast<std::uint8_t>((t[p[0]] + t[p[1]]) / 2);
    t[p[1] + 1] = static_cast<std::uint8_t>((t[p[2]] + t[p[1]]) / 2);
  }
}
