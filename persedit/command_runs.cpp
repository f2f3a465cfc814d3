// The commands of persedit as the front ends call them: each reads, checks and writes as
// the command line does, and answers what it did instead of printing it.
#include <csignal>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_util.h"
#include "platform/stop_signals.h"
#include "common/text.h"
#include "persedit/commands.h"
#include "persedit/image_import.h"

namespace {

// 16u << 20 is 16 * 1,048,576 = 16,777,216 bytes. An input of exactly that length is accepted, one
// byte more is refused.
constexpr std::size_t MAX_INPUT_BYTES = 16u << 20;

// The whole input: standard input for "-", else a regular file (a FIFO is refused at once),
// read in pieces up to MAX_INPUT_BYTES, without a UTF-8 byte-order mark that an editor put first.
bool read_input(const std::string& path, std::string& text, std::string& error) {
  // Stays empty for "-", and that is what selects standard input in the loop below. A file really
  // named "-" has to be given as "./-".
  UniqueFd owned;
  if (path != "-") {
    FileError why;
    owned = open_regular(path, FileAccess::read, why);
    if (!owned) {
      error = path + ": " + file_error_text(why);
      return false;
    }
  }
  std::string buffer;
  unsigned char piece[64 * 1024];
  for (;;) {
    const ReadAllResult r =
        owned ? read_all(owned, piece, sizeof piece) : read_all_standard_input(piece, sizeof piece);
    if (r.error != 0) {
      error = path + ": " + std::strerror(r.error);
      return false;
    }
    // Tested before the append, so the buffer never grows past the limit and an endless input is
    // given up at the 257th piece of 64 KiB.
    if (buffer.size() + r.bytes > MAX_INPUT_BYTES) {
      error = path + ": longer than " + std::to_string(MAX_INPUT_BYTES) + " bytes";
      return false;
    }
    buffer.append(reinterpret_cast<const char*>(piece), r.bytes);
    // A piece that is not full marks the end: 150,000 bytes arrive as 65,536, 65,536 and 18,928.
    // An input of exactly 65,536 bytes takes a second pass that reads nothing.
    if (r.bytes < sizeof piece) break;
  }
  // With the mark left in, the first character would not be '{', and JSON without a .json name
  // would be taken for CSV.
  if (buffer.starts_with("\xEF\xBB\xBF")) buffer.erase(0, 3);
  text = std::move(buffer);
  return true;
}

// The name decides if it has a known ending; otherwise the first character that is not blank does.
// "Location,Name" is CSV, "  {" is not, and a text of blanks alone goes to the JSON import.
// Standard input, named "-", is judged by its text.
bool looks_like_csv(const std::string& path, const std::string& text) {
  auto ends_with = [&](const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (path.size() < n) return false;
    // Compares the tail without regard to case: for "A.CSV" and ".csv" it starts at index 5 - 4 =
    // 1.
    for (std::size_t i = 0; i < n; ++i)
      if (ascii_upper(path[path.size() - n + i]) != ascii_upper(suffix[i])) return false;
    return true;
  };
  if (ends_with(".csv")) return true;
  if (ends_with(".json")) return false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c != '{';
  }
  return false;
}

}  // namespace

CommandResult save_checked(const std::string& out, const PersonalityRecord& record, bool replace,
                           const HeldOutput& held) {
  if (Reasons reasons = program_check(record, "", std::nullopt); !reasons.empty()) {
    return command_refused(out + " not written: the personality would not program:", std::move(reasons));
  }
  // A stop asked for while the file is written waits until it is whole (or cleaned away).
  const FileError e = [&] {
    // The lambda bounds the deferral: it ends as soon as the write returns, before the answer is
    // put together.
    const StopSignalsDeferred deferred;
    return write_personality(out, record, replace);
  }();
  if (e.failed()) return command_refused(out + " not written: " + output_error_text(e));
  CommandResult done;
  // The count was taken with the hold, before the write put a new file under this name. With 3
  // links the note speaks of 2 others; with 1 there is nothing to say.
  if (held.links > 1) {
    const unsigned long others = held.links - 1;
    done.notes.push_back(text_printf("note: %s is a new file now; its %lu other hard link%s still %s the old contents",
                                     out.c_str(), others, others == 1 ? "" : "s",
                                     others == 1 ? "shows" : "show"));
  }
  return done;
}

CommandResult command_new(const std::string& out, RadioKind kind, int band, int modes,
                          int channels, bool force, const LockWaitNotice& waiting) {
  const HeldOutput held = hold_output(out, force, waiting);
  if (held.error.failed()) return command_refused(out + ": " + output_error_text(held.error));
  return save_checked(out, new_personality(kind, band, modes, channels), force, held);
}

CommandResult command_import(const ImportRequest& request) {
  const std::string& in = request.in;
  const std::string& out = request.out;
  // Held before any input is read, so an output that cannot be taken is refused before standard
  // input is consumed. The hold lasts until the function returns, past the write.
  const HeldOutput held = hold_output(out, request.force, request.waiting);
  if (held.error.failed()) return command_refused(out + ": " + output_error_text(held.error));
  PersonalityRecord record{};
  if (request.base) {
    if (const Reasons r = load_whole(*request.base, record); !r.empty()) return command_refused("cannot use the base: " + r[0]);
  }
  std::string text, error;
  if (!read_input(in, text, error)) return command_refused("cannot read " + error);
  Reasons reasons;
  std::vector<std::string> notes;  // what the import chose, said once the file is written
  // The image test comes first: an image whose first byte is not '{' could otherwise pass for CSV.
  if (looks_like_image(text)) {
    if (request.mode) return CommandResult{COMMAND_BAD_REQUEST, "--mode goes with a CSV file", {}, {}};
    // Told apart whether a base was given, because the record is filled in either way, with the
    // base or with zeros.
    reasons = import_image(text, record, request.base.has_value(), notes);
  } else if (looks_like_csv(in, text)) {
    if (!request.base) {
      return CommandResult{COMMAND_BAD_REQUEST, "a CSV file describes only channels: import of CSV needs --base", {}, {}};
    }
    reasons = import_csv(text, record, request.mode, request.rules, &notes);
  } else {
    if (request.mode) return CommandResult{COMMAND_BAD_REQUEST, "--mode goes with a CSV file", {}, {}};
    reasons = import_json(text, record, request.rules);
  }
  // A refused import may have filled part of the record; returning here keeps that from reaching
  // the file.
  if (!reasons.empty()) return command_refused(out + " not written: " + in + " is refused:", std::move(reasons));
  CommandResult result = save_checked(out, record, request.force, held);
  // These follow the note on hard links, if there is one. When the save is refused they are
  // dropped, as they would describe a file that was not written.
  if (result.status == COMMAND_DONE) {
    for (std::string& n : notes) result.notes.push_back(std::move(n));
  }
  return result;
}

CommandResult command_set(const std::string& file, std::span<const std::string> assignments,
                          const ImportRules& rules, const LockWaitNotice& waiting) {
  // Passes true because the file is meant to exist. The hold comes before the read, so a program
  // that respects the lock cannot change the file between the read and the replacement.
  const HeldOutput held = hold_output(file, true, waiting);
  if (held.error.failed()) return command_refused(file + ": " + output_error_text(held.error));
  PersonalityRecord record{};
  if (const Reasons r = load_whole(file, record); !r.empty()) return command_refused("cannot read " + r[0]);
  if (Reasons r = set_fields(record, assignments, rules); !r.empty()) {
    return command_refused(file + " not changed:", std::move(r));
  }
  return save_checked(file, record, true, held);
}

CheckResult command_check(const std::string& file, std::string_view identification,
                          std::optional<int> radio_band) {
  CheckResult result;
  PersonalityRecord record{};
  result.reasons = load_whole(file, record);
  // Stops here because the checks below would judge a record that was not wholly loaded.
  if (!result.reasons.empty()) return result;
  // The programmer stamps the file after a verified write, so it opens it for update.
  if (const int e = write_permission(file); e != 0) {
    result.reasons.push_back(text_printf("Personality cannot be opened for update: %s", std::strerror(e)));
  }
  for (std::string& r : program_check(record, identification, radio_band)) result.reasons.push_back(std::move(r));
  // What programs all the same; it does not change the status.
  result.warnings = program_warnings(record);
  return result;
}
