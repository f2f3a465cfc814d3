/*
 * Keeps one personality in memory from its opening to its saving, beside a copy of what was last
 * read or written, which tells whether there is something to save. A session starts with open or
 * open_new. Edits change the record and then call changed(), which drops the JSON document so that
 * the next document() builds it anew. A successful save renews the hold, the file's identity and
 * the copy together. Channels count from 1, and a refused edit leaves the record as it was.
 */
#include "persedit/edit_session.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "exchange/export.h"
#include "image/memory_map.h"
#include "platform/file_util.h"

namespace {

bool same_bytes(const PersonalityRecord& a, const PersonalityRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Device and inode together name the file itself, not its path: a file put in place by a rename
// shows another inode even with the same contents. Both outputs are left alone when it returns
// false.
bool identity_of(const std::string& path, unsigned long long& device, unsigned long long& inode) {
  const FileStatus st = file_status(path);
  if (!st.exists()) return false;
  device = st.device;
  inode = st.inode;
  return true;
}

}  // namespace

CommandResult EditSession::open(const std::string& path, const LockWaitNotice& waiting) {
  path_ = path;
  held_ = hold_output(path, true, waiting);
  if (held_.error.failed()) return command_refused(path + ": " + output_error_text(held_.error));
  // No error and no lock means that there was no file to hold.
  if (!held_.lock) return command_refused(path + ": no such file (--new makes one)");
  if (const Reasons r = load_whole(path, record_); !r.empty()) return command_refused("cannot read " + r[0]);
  // Asked of the held file, not of the path, so the identity is that of the file the lock is on.
  if (const FileStatus st = file_status(held_.lock); st.exists()) {
    device_ = st.device;
    inode_ = st.inode;
  }
  on_disk_ = record_;
  exists_ = true;
  changed();
  return {};
}

CommandResult EditSession::open_new(const std::string& path, RadioKind kind, int band, int modes,
                                    int channels) {
  path_ = path;
  held_ = hold_output(path, false);
  if (held_.error.kind == FileError::Kind::exists) return command_refused(path + ": the file exists (edit without --new opens it)");
  if (held_.error.failed()) return command_refused(path + ": " + output_error_text(held_.error));
  record_ = new_personality(kind, band, modes, channels);
  // Makes unsaved() true from the start without a look at on_disk_. Nothing is written before
  // save().
  exists_ = false;
  changed();
  return {};
}

const JsonValue& EditSession::document() const {
  // Built on the first request after a change. The reference handed out is good only until the
  // next changed().
  if (!document_) document_ = parse_json(json_text(record_, path_)).value;
  return *document_;
}

// Compares contents instead of remembering edits, so a change that is undone by hand no longer
// counts.
bool EditSession::unsaved() const { return !exists_ || !same_bytes(record_, on_disk_); }

void EditSession::changed() { document_.reset(); }

std::string EditSession::set(std::span<const std::string> assignments) {
  PersonalityRecord work = record_;
  const Reasons r = set_fields(work, assignments, ImportRules{});
  if (!r.empty()) return r.front();
  // What set takes but the programmer would refuse (a volume above the radio's, more
  // channels than it holds): refused here when this change brings it in.
  const Reasons before = program_check(record_, "", std::nullopt);
  // Only reasons that were not there before count, so a file with an old fault can still be edited
  // elsewhere. They are compared as text: a reason whose wording changes is a new one.
  for (const std::string& reason : program_check(work, "", std::nullopt)) {
    if (std::find(before.begin(), before.end(), reason) == before.end()) return reason;
  }
  record_ = work;
  changed();
  return {};
}

int EditSession::modes() const {
  if (record_.radio_type == RADIO_STANDARD) return 1;
  // Keeps a count read from a file usable: 0 is taken as 1, and one too large as MAX_MODES.
  return std::clamp<int>(record_.mode_count, 1, MAX_MODES);
}

// The mode is ignored because every mode has the same number of channels.
int EditSession::channels_in(int) const {
  if (record_.radio_type == RADIO_STANDARD) {
    return std::clamp<int>(record_.channels_per_mode, 1, static_cast<int>(MAX_STANDARD_BLOCKS));
  }
  return std::clamp<int>(record_.channels_per_mode, 1, MAX_CHANNELS_PER_MODE);
}

const ChannelSlot& EditSession::slot(int mode, int channel) const {
  // A Standard radio has one list and no modes: channel 1 is channels[0], and `mode` is not looked
  // at. The caller keeps `channel` within 1 to channels_in().
  if (record_.radio_type == RADIO_STANDARD) return record_.channels[channel - 1];
  return mode_slot(record_, mode, channel);
}

ChannelSlot& EditSession::slot_at(int mode, int channel) {
  if (record_.radio_type == RADIO_STANDARD) return record_.channels[channel - 1];
  return mode_slot(record_, mode, channel);
}

std::string EditSession::channel_path(int mode, int channel) const {
  if (record_.radio_type == RADIO_STANDARD) return text_printf("channel[%d]", channel);
  return text_printf("channel[%d.%d]", mode, channel);
}

std::string EditSession::insert_channel(int mode, int channel) {
  const int last = channels_in(mode);
  // The shift below would push the last channel off the end, so it has to be empty.
  if (slot(mode, last).rx_code != 0) {
    return text_printf("No room: channel %d, the last, is in use (delete a channel first)", last);
  }
  // Runs from the end down so that each slot is copied before it is overwritten. Inserting at 3 of
  // 5 moves 4 to 5, then 3 to 4, and empties 3.
  for (int c = last; c > channel; --c) slot_at(mode, c) = slot(mode, c - 1);
  slot_at(mode, channel) = ChannelSlot{};
  changed();
  return {};
}

std::string EditSession::delete_channel(int mode, int channel) {
  const int last = channels_in(mode);
  // Runs upwards for the same reason: deleting 3 of 5 moves 4 to 3, then 5 to 4, and empties 5.
  for (int c = channel; c < last; ++c) slot_at(mode, c) = slot(mode, c + 1);
  slot_at(mode, last) = ChannelSlot{};
  changed();
  return {};
}

// Takes a copy, so later edits of the channel do not alter it and it can be pasted more than once.
void EditSession::copy_channel(int mode, int channel) { copied_ = slot(mode, channel); }

std::string EditSession::paste_channel(int mode, int channel) {
  if (!copied_) return "Nothing to paste: copy a channel first";
  slot_at(mode, channel) = *copied_;
  changed();
  return {};
}

// A Standard radio is given its list up to the first channel not in use: a channel after
// such a gap would never reach it.
Reasons EditSession::standard_list_gaps() const {
  Reasons out;
  if (record_.radio_type != RADIO_STANDARD) return out;
  const int count = channels_in(0);
  int first_empty = 0;
  // With 1 and 2 in use, 3 and 4 empty and 5 in use, first_empty is 3 and the reason is given at
  // 5. Empty channels at the end are no gap.
  for (int c = 1; c <= count; ++c) {
    if (slot(0, c).rx_code == 0) {
      if (first_empty == 0) first_empty = c;
    } else if (first_empty != 0) {
      out.push_back(text_printf("Channel %d is empty: the radio is given channels 1 to %d only, "
                                "so channel %d would never reach it", first_empty, first_empty - 1, c));
      break;
    }
  }
  return out;
}

CommandResult EditSession::save() {
  if (Reasons gaps = standard_list_gaps(); !gaps.empty()) {
    return command_refused(path_ + " not written: the personality would not program:", std::move(gaps));
  }
  if (exists_) {
    // A program that does not lock (a text editor, a copy) may have changed the file.
    unsigned long long device = 0, inode = 0;
    PersonalityRecord now{};
    // The identity catches a file replaced by an identical one, which the held lock no longer
    // covers; the bytes catch a change made in place.
    const bool same = identity_of(path_, device, inode) && device == device_ && inode == inode_ &&
                      load_whole(path_, now).empty() && same_bytes(now, on_disk_);
    if (!same) {
      return CommandResult{COMMAND_REFUSED,
                           path_ + " not written: it was changed on disk since it was opened",
                           {"Save it under another name, or leave without saving and open it again"},
                           {}};
    }
  }
  // For a new file exists_ is false, so one that has appeared under the name since is not to be
  // replaced.
  CommandResult result = save_checked(path_, record_, exists_, held_);
  if (result.status != COMMAND_DONE) return result;
  // The name shows a new file now: hold that one.
  held_ = hold_output(path_, true);
  identity_of(path_, device_, inode_);
  on_disk_ = record_;
  exists_ = true;
  return result;
}

CommandResult EditSession::save_as(const std::string& path) {
  if (Reasons gaps = standard_list_gaps(); !gaps.empty()) {
    return command_refused(path + " not written: the personality would not program:", std::move(gaps));
  }
  // A local hold, so a refusal leaves the session with its old path and lock. Passing false
  // refuses a name already in use.
  HeldOutput held = hold_output(path, false);
  if (held.error.failed()) return command_refused(path + ": " + output_error_text(held.error));
  CommandResult result = save_checked(path, record_, false, held);
  if (result.status != COMMAND_DONE) return result;
  // From here the session belongs to the new file; the old one keeps what it had.
  path_ = path;
  held_ = hold_output(path_, true);
  identity_of(path_, device_, inode_);
  on_disk_ = record_;
  exists_ = true;
  // The record is the same, but the document is built with the path in it.
  changed();
  return result;
}
