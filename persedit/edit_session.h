// One personality file open for editing: held locked from its opening to the end, changed
// only through the checks `persedit set` makes, and saved as persedit saves every file.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/personality.h"
#include "exchange/json.h"
#include "persedit/commands.h"

class EditSession {
 public:
  EditSession() = default;
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;

  // An existing file, read whole and locked until the session ends: the other programs
  // that change personality files wait for it or refuse. Refused (status 1) for a file
  // that is not a regular file, read-only, shorter than a record or locked by another.
  // `waiting` is called when another program holds the file and the wait for it begins.
  CommandResult open(const std::string& path, const LockWaitNotice& waiting = {});
  // A new personality of this shape for a file that does not exist yet; the first save
  // creates it (and refuses when a file took the name meanwhile).
  CommandResult open_new(const std::string& path, RadioKind kind, int band, int modes, int channels);

  const std::string& path() const { return path_; }
  const PersonalityRecord& record() const { return record_; }
  // The record in its JSON form, the tree the PATH=VALUE assignments of `set` name.
  const JsonValue& document() const;
  // Whether the record differs from the file (for a new file: always until it is saved).
  bool unsaved() const;

  // PATH=VALUE assignments as `persedit set` takes them (the band's range enforced), and
  // refused as well when they bring in a reason of the programmer's check that the record
  // did not have: all taken, or none and the first reason.
  std::string set(std::span<const std::string> assignments);
  std::string set(const std::string& assignment) { return set(std::span(&assignment, 1)); }

  // The channels of mode `mode` the radio has (a Standard radio: mode 0, its list).
  int modes() const;
  int channels_in(int mode) const;
  const ChannelSlot& slot(int mode, int channel) const;
  // A path into the JSON form for the channel: channel[2.5] or, on a Standard radio, channel[5].
  std::string channel_path(int mode, int channel) const;

  // A channel inserted before `channel` (the later ones move down, refused when the last is
  // in use), or deleted (the later ones move up, the last becomes empty). Empty when done,
  // else why not.
  std::string insert_channel(int mode, int channel);
  std::string delete_channel(int mode, int channel);
  // The channel kept for a paste, and pasted over another.
  void copy_channel(int mode, int channel);
  bool has_copy() const { return copied_.has_value(); }
  std::string paste_channel(int mode, int channel);

  // The whole check of `persedit check`, then the file replaced in one rename (or created),
  // keeping owner, group and mode; refused when the file at the name is no longer the one
  // read (changed on disk by a program that does not lock it). The lock moves to the new
  // file. Nothing is written while any reason stands.
  CommandResult save();
  // The record saved under another name, which must not exist; the session goes on with it.
  CommandResult save_as(const std::string& path);

 private:
  void changed();
  ChannelSlot& slot_at(int mode, int channel);
  Reasons standard_list_gaps() const;

  std::string path_;
  bool exists_ = false;       // the file exists: a save replaces it
  HeldOutput held_;
  PersonalityRecord record_{};
  PersonalityRecord on_disk_{};  // what the file held when read or last saved
  unsigned long long device_ = 0, inode_ = 0;
  std::optional<ChannelSlot> copied_;
  mutable std::optional<JsonValue> document_;
};
