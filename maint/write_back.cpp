/*
 * Writes a channel's levels to the radio and confirms them by reading back. write_channel_session
 * drives it: wake, confirm the identity, compare the bytes concerned with what was last known, and
 * only then patch the image, send the pieces and log the outcome. Two memory images in the model
 * carry the state: image is what is to be sent, on_radio what the radio was last seen to hold. The
 * patch functions change image and return the ranges to send; send_level_write sends one range and
 * refreshes on_radio.
 */
#include "maint/write_back.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "common/state_files.h"
#include "common/text.h"
#include "image/layout.h"
#include "image/tracking_block.h"
#include "link/link_events.h"
#include "link/radio_session.h"
#include "link/transfer.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "maint/context.h"

namespace {

constexpr std::size_t LEVEL_BYTES_FIRST = ch::squelch_open.offset;  // squelch to checksum
// Running to the end of the block makes the checksum travel with the levels it covers.
constexpr int LEVEL_BYTES_COUNT = static_cast<int>(BLOCK_SIZE - LEVEL_BYTES_FIRST);

// Pause after the block before its read-back, as between the blocks of a whole write.
constexpr int READ_BACK_PAUSE = RADIO_BLOCK_PAUSE;

constexpr const char* WRITE_ERROR_TEXT = "Write Error - Data not updated in radio.";

// Counts channels from 0, while the image keeps each channel's block one higher: block number 1
// gives index 0, and its bytes start at (0 + 1) * 32.
int block_index(const EditModel& model, int mode, int channel) {
  return channel_block_number(model, mode, channel) - 1;
}

}  // namespace

// The squelch and low-power marks are used in the standard layout only while a mode has fewer
// channels than STANDARD_BLOCK, and in the other layout without condition.
bool level_marks_kept(const EditModel& model) {
  return !model.standard_layout || model.record.channels_per_mode < marks::STANDARD_BLOCK;
}

// Puts the levels into the channel's block of the image and returns what to send, in order: single
// mark bytes first, the block's level bytes last. Levels are compared with those read from the
// radio, and marks are set here but not cleared, so returning to the value read leaves an earlier
// mark in place. The image changes before anything is sent.
std::vector<LevelWrite> patch_channel_block(EditModel& model, int mode, int channel,
                                            const LevelSet& w) {
  std::vector<LevelWrite> writes;
  const int k = block_index(model, mode, channel);
  const auto ku = static_cast<std::size_t>(k);
  const Block b = model.image.block(ku + 1);
  const LevelSet& r = model.levels_as_read[static_cast<std::size_t>(level_index(mode, channel))];
  const ChannelSlot& slot = mode_slot(model.record, mode, channel);
  const bool marks = level_marks_kept(model);
  // The OR keeps the other bits of the mark byte, and the byte is queued as a write of its own.
  const auto mark = [&](Region region) {
    const std::size_t at = marks::byte_of(region, ku + 1);
    model.image[at] = static_cast<std::uint8_t>(model.image[at] | marks::bit_of(ku + 1));
    writes.push_back({static_cast<int>(at), 1, LEVEL_WRITE_PAUSE});
  };

  put_levels(b, layout_of(model), slot, w);
  if (w.squelch != r.squelch && marks) mark(marks::squelch);
  // Only the power level selected by TX_TONE_HI is compared. The high-power mark is set in the
  // channel's own block and adds no write, while the low-power mark does.
  if (slot.tx_tone & TX_TONE_HI) {
    if (w.high_power != r.high_power) ch::high_power_mark.set(b, true);
  } else {
    if (w.low_power != r.low_power && marks) mark(marks::low_power);
  }
  if (w.modulation != r.modulation)
    (model.standard_layout ? ch::modulation_mark_standard : ch::modulation_mark_scan_system).set(b, true);

  // The checksum comes after the last change to the block, or it would not match the bytes sent.
  set_block_checksum(b);
  writes.push_back({static_cast<int>((ku + 1) * BLOCK_SIZE + LEVEL_BYTES_FIRST), LEVEL_BYTES_COUNT, 0});
  return writes;
}

// Takes the points from the working levels of mode 1: channels 1 to 3, and for SPLIT_800 also
// channels 4 to 6 as talkaround. For i = 4 that is channel 5, talkaround point 1. Only the image
// changes here; the caller sends the returned range, the whole block.
LevelWrite patch_tracking_block(EditModel& model, std::uint8_t split_code) {
  const Block t = model.image.block(image_map::TRACKING_BLOCK);
  const auto levels = [&](std::size_t i) -> const LevelSet& {
    return model.working_levels[static_cast<std::size_t>(level_index(1, static_cast<int>(i) + 1))];
  };
  const bool talkaround = split_code == SPLIT_800;
  for (std::size_t i = 0; i < (talkaround ? 6u : 3u); ++i) write_tracking_point(t, i % 3, i >= 3, levels(i));
  set_block_checksum(t);
  return {static_cast<int>(image_map::tracking.offset), static_cast<int>(BLOCK_SIZE), 0};
}

// With step check, a timed-out cause and no system error this gives "the radio could not be
// checked: No answer in time".
std::string write_fault_text(const WriteOutcome& fault) {
  // The link's text without its full stop, as a log field.
  std::string cause = link_error_text(fault.cause.error);
  if (!cause.empty() && cause.back() == '.') cause.pop_back();
  if (fault.cause.os_error != 0) cause += std::string(" (") + std::strerror(fault.cause.os_error) + ")";
  // A stop request outranks the step: whatever was under way, the log says only that it was
  // stopped.
  if (fault.cause.error == LinkError::cancelled) return "stopped";
  switch (fault.step) {
    case WriteOutcome::Step::none: return "";
    case WriteOutcome::Step::open: return "the port could not be opened: " + cause;
    case WriteOutcome::Step::wake:
      return fault.cause.error == LinkError::no_wake ? "the radio did not answer"
                                                     : "the radio did not answer: " + cause;
    case WriteOutcome::Step::check: return "the radio could not be checked: " + cause;
    case WriteOutcome::Step::send: return "not sent: " + cause;
    case WriteOutcome::Step::read_back: return "not read back: " + cause;
    case WriteOutcome::Step::differs: return "read-back differs";
  }
  return "";
}

// The address serves both as the place in the radio and as the offset in the image. A result of
// read_back leaves open whether the radio stored the bytes; differs means that they were read and
// do not match.
WriteOutcome send_level_write(SerialPort& port, EditModel& model, const LevelWrite& write) {
  const auto at = static_cast<std::size_t>(write.address);
  if (const LinkFailure e =
          radio_write_block(port, model.image.bytes.data() + at, write.count, write.address);
      e != LinkError::none)
    return {WriteOutcome::Step::send, e};
  delay(port, write.pause_after > 0 ? write.pause_after : READ_BACK_PAUSE);
  // The radio does not acknowledge a write: read the bytes back and compare.
  std::array<std::uint8_t, IMAGE_SIZE> back{};
  port_flush(port);
  if (const LinkFailure e =
          radio_read_block(port, write.address, write.count, back.data(), RADIO_CHAR_TIMEOUT);
      e != LinkError::none)
    return {WriteOutcome::Step::read_back, e};
  const auto count = static_cast<std::size_t>(write.count);
  // Taken over before the comparison, so that after a mismatch on_radio tells what the radio
  // really holds and the next check compares with that.
  std::memcpy(model.on_radio.bytes.data() + at, back.data() + at, count);
  if (std::memcmp(back.data() + at, model.image.bytes.data() + at, count) != 0)
    return {WriteOutcome::Step::differs, port.failure(LinkError::mismatch)};
  return {};
}

namespace {

// Bytes that were meant to be sent count as well: after a write whose read-back failed, the radio
// may hold the new bytes while on_radio still has the old ones.
bool range_holds(const RadioImage& seen, const RadioImage& on_radio, const RadioImage& sent,
                 const MemoryRange& range) {
  const auto same = [&](const RadioImage& expected) {
    return std::memcmp(seen.bytes.data() + range.address, expected.bytes.data() + range.address,
                       range.count) == 0;
  };
  return same(on_radio) || same(sent);
}

}  // namespace

// Reads all ranges, then compares all, then copies them, so a failed read or a differing range
// leaves on_radio entirely untouched.
LinkFailure confirm_unchanged(SerialPort& port, RadioImage& on_radio, const RadioImage& sent,
                              std::span<const MemoryRange> ranges) {
  RadioImage seen;
  for (const MemoryRange& range : ranges) {
    port_flush(port);
    if (const LinkFailure e = radio_read_block(port, static_cast<int>(range.address),
                                               static_cast<int>(range.count), seen.bytes.data(),
                                               RADIO_CHAR_TIMEOUT);
        e != LinkError::none)
      return e;
  }
  // Each range may match either image on its own, so after an interrupted write one piece may be
  // new and the next still old.
  for (const MemoryRange& range : ranges)
    if (!range_holds(seen, on_radio, sent, range)) return port.failure(LinkError::other_radio);
  for (const MemoryRange& range : ranges)
    std::memcpy(on_radio.bytes.data() + range.address, seen.bytes.data() + range.address, range.count);
  return {};
}

// Judges the entire memory block by block, so a write broken off between two blocks does not make
// the radio look like another one. on_radio is replaced only after the last block has matched.
LinkFailure confirm_memory_unchanged(SerialPort& port, RadioImage& on_radio, const RadioImage& sent,
                                     const TransferControl* control) {
  RadioImage seen;
  port_flush(port);
  if (const LinkFailure e = radio_read_memory(port, seen.bytes.data(), static_cast<int>(IMAGE_SIZE),
                                              RADIO_CHAR_TIMEOUT, control);
      e != LinkError::none)
    return e;
  for (std::size_t k = 0; k < RADIO_BLOCK_COUNT; ++k)
    if (!range_holds(seen, on_radio, sent, {k * BLOCK_SIZE, BLOCK_SIZE}))
      return port.failure(LinkError::other_radio);
  on_radio = seen;
  return {};
}

// Lists the whole channel block, including bytes that a level write does not send, and then the
// mark bytes outside it. The patch runs on a copy because the real image must stay unpatched until
// the radio has been checked.
std::vector<MemoryRange> channel_write_ranges(const EditModel& model, int mode, int channel,
                                              const LevelSet& w) {
  const auto block = static_cast<std::size_t>(channel_block_number(model, mode, channel));
  const MemoryRange whole{block * BLOCK_SIZE, BLOCK_SIZE};
  std::vector<MemoryRange> ranges{whole};
  // The patch on a copy: which bytes it would send.
  auto scratch = std::make_unique<EditModel>(model);
  for (const LevelWrite& write : patch_channel_block(*scratch, mode, channel, w)) {
    const MemoryRange r{static_cast<std::size_t>(write.address), static_cast<std::size_t>(write.count)};
    if (r.address < whole.address || r.end() > whole.end()) ranges.push_back(r);
  }
  return ranges;
}

namespace {

void log_write(MaintContext& context, int mode, int channel, const char* result) {
  log_maint_write(context, context.model.identification,
                  text_printf("mode %d channel %d levels", mode, channel).c_str(), result);
}

// Stops at the first piece that fails; the pieces before it stay in the radio, and the image keeps
// the complete channel patch.
WriteOutcome patch_and_send(MaintContext& context, SerialPort& port, int mode, int channel,
                          const LevelSet& w) {
  EditModel& model = context.model;
  for (const LevelWrite& write : patch_channel_block(model, mode, channel, w))
    if (WriteOutcome f = send_level_write(port, model, write); !f.ok()) return f;
  if (model.calibration_mode) {
    delay(port, TRACKING_WRITE_PAUSE);
    return send_level_write(port, model, patch_tracking_block(model, context.split_code));
  }
  return {};
}

}  // namespace

// The image and the working levels are touched only in the last branch, so a write refused by a
// check leaves them as they were.
WriteOutcome write_channel_session(MaintContext& context, int mode, int channel,
                                   const LevelSet& w) {
  // What identifies the radio as maint last read or wrote it, before this write patches it.
  const RadioIdentity expected = identity_of(context.model);
  RadioSession radio(context.session());
  // Without an open port it returns here, before a log entry is made or last_write is changed.
  if (!radio.is_open()) return {WriteOutcome::Step::open, radio.open_failure()};
  link_message(radio.events(), "Writing data to the radio.", LINK_STANDBY);
  WriteOutcome outcome;
  const LinkFailure woke = radio.wake();
  if (woke != LinkError::none) {
    outcome = {WriteOutcome::Step::wake, woke};
  } else if (const LinkFailure checked = radio.confirm(expected); checked != LinkError::none) {
    // Another radio, one that did not identify itself, or one whose check could not be
    // read: nothing was written.
    outcome = {WriteOutcome::Step::check, checked};
  } else if (const LinkFailure same =
                 confirm_unchanged(radio.port(), context.model.on_radio, context.model.image,
                                   channel_write_ranges(context.model, mode, channel, w));
             same != LinkError::none) {
    // A twin of the radio read (same identity, other channels), or a check that could not
    // be read: nothing was written.
    if (same == LinkError::other_radio) radio.refuse_other_radio();
    outcome = {WriteOutcome::Step::check, same};
  } else {
    // Must come before patch_and_send: in calibration mode the tracking block is computed from the
    // working levels.
    context.model.working_levels[static_cast<std::size_t>(level_index(mode, channel))] = w;
    // Once the radio is awake the channel's few writes run to their end, also after a stop
    // request, so the radio is never left with half a channel.
    outcome = patch_and_send(context, radio.port(), mode, channel, w);
  }
  // The radio leaves programming mode before a message waits for a key.
  radio.end(LEVEL_WRITE_PAUSE);
  // Only no_wake and failed bring a message here; a refused radio has already been reported during
  // the check.
  if (outcome == WriteOutcome::no_wake) report_no_wake(radio.port());
  if (outcome == WriteOutcome::failed) link_message(radio.events(), WRITE_ERROR_TEXT, LINK_WAIT_KEY);

  const std::string result = outcome == WriteOutcome::written       ? "verified"
                             : outcome == WriteOutcome::other_radio ? "refused: not the radio that was read"
                             : outcome == WriteOutcome::not_identified ? "refused: the radio did not identify itself"
                                                                    : "failed: " + write_fault_text(outcome);
  log_write(context, mode, channel, result.c_str());
  context.last_write = text_printf("Mode %d channel %d %s", mode, channel,
                                   outcome == WriteOutcome::written
                                       ? "was written to the radio."
                                       : "was NOT written to the radio.");
  return outcome;
}

// Returns 0 or a system error number, which log_maint_write turns into text. The file field
// carries the description of what was written.
int append_maint_log(const std::string& device, const char* identification, const char* what,
                     const char* result) {
  ProgrammingLogEntry entry;
  entry.when = std::time(nullptr);
  entry.program = "maint";
  entry.port = device;
  entry.identification = identification;
  entry.file = what;
  entry.result = result;
  return append_programming_log(entry);
}

// A log that cannot be written is shown but not returned, so it does not change the outcome of the
// write. The warning appears once for each context, not again at every later write. With null
// events the context's own are used.
void log_maint_write(MaintContext& context, const char* identification, const char* what,
                     const char* result, LinkEvents* events) {
  const int error = append_maint_log(context.device.name, identification, what, result);
  if (error != 0 && !context.log_warning_shown) {
    context.log_warning_shown = true;
    link_message(events != nullptr ? *events : context.link_events(),
                 "Warning: the programming log could not be written.", LINK_WAIT_KEY,
                 std::strerror(error));
  }
}
