// Writing one channel's levels back into the radio: the level bytes of its block patched in
// the image, the marks of the levels changed by hand, the block checksum, and the "G1"
// writes of the changed bytes, each read back with "G4" so that a write the radio did not
// store is never reported as saved.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/radio_memory.h"
#include "image/channel_decoder.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "maint/model.h"

struct MaintContext;

// Pause after a mark byte and before the end command, in hundredths of a second.
inline constexpr int LEVEL_WRITE_PAUSE = 100;
// Pause before the tracking block is sent during calibration.
inline constexpr int TRACKING_WRITE_PAUSE = 50;

// One "G1" write: `count` image bytes from `address`, then a pause.
struct LevelWrite {
  int address = 0;
  int count = 0;
  int pause_after = 0;  // hundredths of a second before the next step
};

// Whether the radio has room for the marks: in the Standard layout they lie in channel
// block 52, so a radio with 52 or more channels gets none.
bool level_marks_kept(const EditModel& model);

// Patches the block of mode `mode`, channel `channel` in the image with the levels `w`,
// sets the marks of the levels that differ from those read, and returns the writes that
// carry the patch to the radio, in order: mark bytes first, the block's bytes 22 to 31 last.
std::vector<LevelWrite> patch_channel_block(EditModel& model, int mode, int channel,
                                            const LevelSet& w);

// The tracking block rebuilt from the levels of channels 1 to 3 of mode 1 (and the
// talkaround channels 4 to 6 on an 800 MHz radio), with its checksum; its write.
LevelWrite patch_tracking_block(EditModel& model, std::uint8_t split_code);

// What one write of maint came to (a channel's levels, the tracking data, the calibration
// image, or one "G1" of them): the step that failed with the link's cause, or written when
// none failed. Whether it was written, refused or failed follows from the two (kind()).
struct WriteOutcome {
  enum class Step : std::uint8_t {
    none,       // written
    open,       // the port could not be opened: nothing written
    wake,       // the radio did not wake: nothing written
    check,      // the check before the write could not be read, found another radio or one
                // that did not identify itself, or a stop came before the write: nothing
                // written
    send,       // a "G1" could not be sent
    read_back,  // the bytes written could not be read back
    differs,    // the radio holds other bytes than were written
  };
  enum class Kind : std::uint8_t {
    written,
    no_port,
    no_wake,
    failed,
    other_radio,     // the radio on the cable is not the one read: nothing written
    not_identified,  // the radio answered "G2" with nothing (said already): nothing written
    cancelled,       // a stop came: `step` says at which step
  };
  using enum Kind;
  Step step = Step::none;
  LinkFailure cause;  // what failed on the link, with the system's error and the device

  bool ok() const { return step == Step::none; }
  Kind kind() const {
    if (ok()) return written;
    if (cause.error == LinkError::cancelled) return cancelled;
    if (step == Step::open) return no_port;
    if (cause.error == LinkError::other_radio) return other_radio;
    if (cause.error == LinkError::no_identification) return not_identified;
    return step == Step::wake ? no_wake : failed;
  }
  // Whether the radio was left as it was: refused, or ended before the first "G1".
  bool nothing_written() const {
    return !ok() && step != Step::send && step != Step::read_back && step != Step::differs;
  }
  friend bool operator==(const WriteOutcome& outcome, Kind kind) { return outcome.kind() == kind; }
};

// What the programming log says after "failed: ": "not sent: Transmitter not ready", the
// system's error after it where there is one (the log names the device already); a stop
// at any step is "stopped".
std::string write_fault_text(const WriteOutcome& fault);

// Sends one write and reads its bytes back; ok when the radio holds them. What was read
// back becomes the model's memory as last seen on the radio.
WriteOutcome send_level_write(SerialPort& port, EditModel& model, const LevelWrite& write);

// Before a write, on an awake radio that passed the identity check: every range the write
// is about to replace still holds what maint last saw there (`on_radio`), or what it last
// sent there (`sent`: a write whose read-back was lost may have been stored or not). Two
// radios of one identity (factory radios of a band, clones) differ here. confirm_unchanged
// reads each range with "G4"; confirm_memory_unchanged reads the whole memory with "G3" and
// compares it block by block. none (and `on_radio` then holds what the radio holds),
// other_radio, or why the radio could not be read ("Read failed. Check Connection." shown).
LinkFailure confirm_unchanged(SerialPort& port, RadioImage& on_radio, const RadioImage& sent,
                              std::span<const MemoryRange> ranges);
LinkFailure confirm_memory_unchanged(SerialPort& port, RadioImage& on_radio, const RadioImage& sent,
                                     const TransferControl* control = nullptr);

// What the write of mode `mode`, channel `channel` with the levels `w` replaces: the
// channel's whole block, and each mark byte it sends.
std::vector<MemoryRange> channel_write_ranges(const EditModel& model, int mode, int channel,
                                              const LevelSet& w);

// One radio session that writes mode `mode`, channel `channel` with the levels `w` (stored
// into the working levels first): port, "Writing data to the radio.", wake, the check that
// this is the radio read (its identity, then the channel's block and marks as
// confirm_unchanged has it), patch and send (and in calibration the tracking block),
// 1.00 s, "G9", port closed. Then shows the failure messages and logs the write.
WriteOutcome write_channel_session(MaintContext& context, int mode, int channel,
                                   const LevelSet& w);

// Appends one write of maint to the programming log: the device of its session, the
// radio's identification, what was written and the result. Returns 0 or an errno.
int append_maint_log(const std::string& device, const char* identification, const char* what,
                     const char* result);

// The same for the run's context; the first failure of the run is shown once, as a warning
// (to `events`, else the context's): the write itself stands.
void log_maint_write(MaintContext& context, const char* identification, const char* what,
                     const char* result, LinkEvents* events = nullptr);
