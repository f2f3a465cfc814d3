// What the commands of persedit do, apart from their command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"
#include "exchange/checks.h"
#include "exchange/import.h"
#include "persedit/output.h"

// A personality that programs as it is: `modes` modes of `channels` channels (a Standard
// radio: one list of `channels`), every channel empty, never programmed, the options at
// their plain defaults (beep on, home and power-up on channel 1 of mode 1, scan, DTMF, QX
// Star and emergency off).
PersonalityRecord new_personality(RadioKind kind, int band, int modes, int channels);
// Why a new personality of this shape cannot be made; empty when it can.
std::string new_shape_problem(RadioKind kind, int modes, int channels);


// What a command did, for the front end to say: 0 done, 1 refused (nothing written), 2 a
// request the command cannot take (the command line's fault). `message` is the refusal's
// or the request's one line, `reasons` the lines below it; `notes` are said once the
// command is done. Texts are as the record and the file system gave them: a front end
// makes control characters visible before it shows them.
struct CommandResult {
  int status = 0;
  std::string message;
  Reasons reasons;
  std::vector<std::string> notes;
};
inline constexpr int COMMAND_DONE = 0;
inline constexpr int COMMAND_REFUSED = 1;
inline constexpr int COMMAND_BAD_REQUEST = 2;
inline CommandResult command_refused(std::string message, Reasons reasons = {}) {
  return CommandResult{COMMAND_REFUSED, std::move(message), std::move(reasons), {}};
}

// The last step of every command that writes: the programmer's check of the whole record
// (each reason listed, nothing written while one stands), then the file, written whole or
// not at all (write_personality) while `held` keeps it locked. A stop signal that arrives
// while the file is written waits until it is whole or cleaned away.
CommandResult save_checked(const std::string& out, const PersonalityRecord& record, bool replace,
                           const HeldOutput& held);

// The commands that write wait for a file another program holds (hold_output), and call
// `waiting` when that wait begins.

// new: an empty personality of this shape (new_shape_problem is the caller's to ask) at
// `out`, which must not exist unless `force`.
CommandResult command_new(const std::string& out, RadioKind kind, int band, int modes,
                          int channels, bool force, const LockWaitNotice& waiting = {});

struct ImportRequest {
  std::string in;               // "-" is standard input
  std::string out;
  std::optional<std::string> base;
  std::optional<int> mode;      // CSV only
  ImportRules rules;
  bool force = false;
  LockWaitNotice waiting;
};
// import: the JSON form, CHIRP's CSV (by the name or the first character) or a radio's
// image (by its size and mark), onto the base (or zeros), written to `out`.
CommandResult command_import(const ImportRequest& request);

// set: PATH=VALUE assignments on the file, which is held locked from its read to its
// replacement.
CommandResult command_set(const std::string& file, std::span<const std::string> assignments,
                          const ImportRules& rules, const LockWaitNotice& waiting = {});

// check: whether the file would program (reasons empty), for a radio of `identification`
// and band when given, and what programs all the same but is worth a look (`warnings`).
struct CheckResult {
  Reasons reasons;
  Reasons warnings;
};
CheckResult command_check(const std::string& file, std::string_view identification,
                          std::optional<int> radio_band);
