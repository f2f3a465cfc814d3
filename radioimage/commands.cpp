/*
 * Carries out the radioimage commands. run_command looks the command up in COMMANDS, refuses
 * options that do not apply to it, opens the trace if one is asked for and calls the handler with
 * a Context, which holds the options, streams, console and trace for that one run. The radio
 * commands open a RadioLink from Context::port and turn its failures into words through
 * Context::failure. Results go to the output stream, messages through the console to the error
 * stream, and the handler's return value becomes the exit status.
 */
#include "radioimage/commands.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/file_util.h"
#include "common/personality.h"
#include "common/settings.h"
#include "common/state_files.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "common/text.h"
#include "common/usage.h"
#include "image/tables.h"
#include "link/port_trace.h"
#include "link/transfer.h"
#include "radioimage/console.h"
#include "radioimage/image_file.h"
#include "image/decoded_image.h"
#include "image/personality_decoder.h"
#include "radioimage/ports.h"
#include "radioimage/radio_link.h"
#include "radioimage/show.h"

namespace {

// Names this program in the programming log's entries and in the trace.
constexpr const char* PROGRAM = "radioimage";
constexpr int DIFFERENCES_SHOWN = 16;  // addresses verify lists

// Holds references to the options and the streams, so both must outlive it. run_command makes one
// for each command.
struct Context {
  const CommandOptions& o;
  CommandIo& io;
  Console console;

  // Null without --trace. The port choice gets a bare pointer to it, so it has to live until the
  // command's RadioLink is gone; run_command sees to that by finishing it after the handler
  // returns.
  std::unique_ptr<PortTrace> trace;  // --trace, opened before the command runs

  Context(const CommandOptions& options, CommandIo& streams)
      : o(options), io(streams), console(streams.err, streams.err_is_terminal) {}

  void say(const std::string& text) { console.message(text); }
  // Returns the status so that a handler can report and leave in one statement.
  int fail(const std::string& text) {
    say(text);
    return EXIT_FAILED;
  }
  // The stop flag is optional; without one a command counts as not stopped.
  bool stopped() const { return o.stop != nullptr && o.stop->load(); }
  // What a failed session step says: what failed where the link says it (no port, no
  // answer, no identification, a stop, which names its signal where it is known), else
  // `otherwise`, the step's own words.
  std::string failure(const LinkFailure& f, const char* otherwise) const;
  std::string stopped_text() const;
  // A line given in the options comes first, then the device, and the port setting only when the
  // device is empty.
  PortChoice port() const {
    return {o.line ? o.line : device_source(o.device.empty() ? o.port : o.device), o.wire,
            trace.get(), o.clock};
  }
};

// What each session step says of a failure the link does not name.
constexpr const char* NO_ANSWER = "the radio did not answer";
// Also used for the backup read and the read-back in cmd_write, where the text in front of it
// tells which read failed.
constexpr const char* NOT_READ_WHOLE = "the radio's memory could not be read whole";
constexpr const char* NOT_SENT = "a command could not be sent to the radio";

std::string Context::failure(const LinkFailure& f, const char* otherwise) const {
  switch (f.error) {
    case LinkError::cancelled: return stopped_text();
    case LinkError::not_open: return "the serial port could not be opened";
    case LinkError::no_wake: return NO_ANSWER;
    case LinkError::no_identification: return "the radio did not identify itself";
    // The link names no cause of its own here, so the step that failed describes itself.
    default: return otherwise;
  }
}

std::string Context::stopped_text() const {
  // Zero stands for no signal recorded, the same as having no stop_signal at all; both give the
  // general wording.
  const int sig = o.stop_signal != nullptr ? o.stop_signal->load() : 0;
  return sig != 0 ? "stopped by " + stop_signal_name(sig) : "stopped by a signal";
}

// The letter comes from radio memory or an image file and may be any byte. One that names no band
// is shown in hex; going through unsigned char keeps a byte such as FFh from being sign-extended
// to FFFFFFFFh.
std::string band_text(char letter) {
  const auto band = band_for_letter(letter);
  const BandInfo* info = band ? band_info(*band) : nullptr;
  if (info == nullptr)
    return text_printf("not a band letter (%02Xh)", static_cast<unsigned>(static_cast<unsigned char>(letter)));
  return text_printf("%c (%s %s MHz)", letter, info->label, info->range);
}

// What the radio said about itself, on standard output.
void print_radio(Context& c, const std::string& id, const RadioImage& memory) {
  // The radio type is worked out from both the code in the identification and the memory, so
  // neither is enough alone.
  const int code = radio_code(id);
  std::FILE* out = c.io.out;
  std::fprintf(out, "Identification:    %s\n", id.empty() ? "(none)" : id.c_str());
  std::fprintf(out, "Radio code:        %d\n", code);
  std::fprintf(out, "Band:              %s\n", band_text(static_cast<char>(memory[hdr::band_letter.offset])).c_str());
  std::fprintf(out, "Radio type:        %s\n", radio_kind_name(radio_kind(code, memory)));
  std::fprintf(out, "Serial number:     not reported by the radio\n");
  // The identification string serves as the software revision too; log_write fills its two fields
  // the same way.
  std::fprintf(out, "Software revision: %s\n", id.empty() ? "(none)" : id.c_str());
}

// --- read -------------------------------------------------------------------------------

// The personality that programs the radio just read, into --personality's file.
int save_decoded_personality(Context& c, const RadioImage& memory, const std::string& id) {
  // Runs after the session has ended, on the memory already read. A refusal lists every reason and
  // leaves the file unwritten.
  const std::string& out = c.o.personality;
  const ImagePersonality decoded = decode_personality(memory, id);
  if (!decoded.ok()) {
    c.say(name_for_line(out) + ": not written: the radio's memory is not one a personality builds:");
    for (const std::string& r : decoded.refused) c.say("  " + r);
    return EXIT_FAILED;
  }
  // The decoded values are laid over an empty record, so what the radio does not keep is left
  // empty rather than taken from another personality.
  const SaveResult saved = save_personality(out, with_base(decoded, PersonalityRecord{}));
  if (!saved.ok) return c.fail(name_for_line(out) + ": " + save_error_text(saved.error));
  // Said only after the save worked, so the notes describe a file that exists.
  for (const std::string& n : decode_notes(decoded, false)) c.say(n);
  std::fprintf(c.io.out, "Personality:       %s\n", name_for_line(out).c_str());
  return EXIT_OK;
}

// Refused before the radio is touched, not after the 38 seconds of a read: a file that
// exists (without --force), that is not a regular file, or whose directory is not writable.
std::string save_problem(const Context& c, const std::string& file, const char* what) {
  // Tested before --force is looked at: force replaces a regular file, but not a directory or a
  // device.
  if (const FileStatus st = file_status(file); st.exists() && !st.regular())
    return name_for_line(file) + ": is not a regular file; not replaced";
  if (image_file_exists(file) && !c.o.force) return name_for_line(file) + ": exists already; give --force to replace it";
  if (const int e = directory_write_permission(directory_of(file)); e != 0)
    return directory_of(file) + ": " + std::strerror(e) + "; the " + what + " cannot be saved there";
  // An empty string means no problem was found; the callers test for that.
  return "";
}

// Both target files are checked before the port opens. The image is saved first and the
// personality last, so a personality that cannot be made gives a failure status although the image
// file is already there.
int cmd_read(Context& c) {
  // No argument is possible only with --personality, which run_command makes sure of; the image is
  // then read but not saved.
  const std::string file = c.o.args.empty() ? "" : c.o.args[0];
  if (!file.empty())
    if (const std::string p = save_problem(c, file, "image"); !p.empty()) return c.fail(p);
  if (!c.o.personality.empty())
    if (const std::string p = save_problem(c, c.o.personality, "personality"); !p.empty()) return c.fail(p);

  RadioImage memory;
  std::string id;
  {
    // The inner block ends the link before any file is saved or result printed; only memory and id
    // are needed after it.
    RadioLink session(c.port(), c.console, c.o.stop);
    if (!session.is_open()) return EXIT_FAILED;
    const LinkFailure s = session.read_whole(memory, id);
    if (s.failed()) return c.fail(std::string("nothing saved: ") + c.failure(s, NOT_READ_WHOLE));
  }
  if (!file.empty()) {
    // force is passed on so that the save itself, and not only the earlier check, decides whether
    // an existing file is replaced.
    const ImageFileResult saved = save_image_file(file, memory, c.o.force);
    if (!saved.ok) return c.fail(name_for_line(file) + ": " + saved.error);
  }
  print_radio(c, id, memory);
  if (!file.empty())
    std::fprintf(c.io.out, "Saved:             %s (%zu bytes)\n", name_for_line(file).c_str(), IMAGE_SIZE);
  if (c.o.personality.empty()) return EXIT_OK;
  return save_decoded_personality(c, memory, id);
}

// --- verify -----------------------------------------------------------------------------

int cmd_verify(Context& c) {
  // run_command has checked the argument count, so args[0] exists.
  const std::string& file = c.o.args[0];
  RadioImage image;
  // Loaded before the port opens, so an unusable file costs no radio read.
  const ImageFileResult loaded = load_image_file(file, image);
  if (!loaded.ok) return c.fail(name_for_line(file) + ": " + loaded.error);

  RadioImage memory;
  {
    RadioLink session(c.port(), c.console, c.o.stop);
    if (!session.is_open()) return EXIT_FAILED;
    std::string id;
    const LinkFailure s = session.read_whole(memory, id);
    if (s.failed()) return c.fail(std::string("not verified: ") + c.failure(s, NOT_READ_WHOLE));
  }
  int differing = 0;
  // Each comparison adds 0 or 1, which makes the sum the number of differing bytes.
  for (std::size_t i = 0; i < IMAGE_SIZE; ++i) differing += memory[i] != image[i];
  if (differing == 0) {
    std::fprintf(c.io.out, "The radio's memory equals %s.\n", name_for_line(file).c_str());
    return EXIT_OK;
  }
  std::fprintf(c.io.out, "The radio's memory differs from %s in %d byte%s:\n", name_for_line(file).c_str(),
               differing, differing == 1 ? "" : "s");
  // All differences are counted above but only the first ones listed: with 20 differing bytes, 16
  // are shown and the last line says "and 4 more".
  int shown = 0;
  for (std::size_t i = 0; i < IMAGE_SIZE && shown < DIFFERENCES_SHOWN; ++i) {
    if (memory[i] == image[i]) continue;
    std::fprintf(c.io.out, "  %04zXh: radio %02Xh, file %02Xh\n", i, static_cast<unsigned>(memory[i]),
                 static_cast<unsigned>(image[i]));
    ++shown;
  }
  if (differing > shown) std::fprintf(c.io.out, "  ... and %d more\n", differing - shown);
  // A difference gives the failure status even though the reading went well, so that scripts can
  // test for it.
  return EXIT_FAILED;
}

// --- write ------------------------------------------------------------------------------

bool confirmed(Context& c, const std::string& question) {
  // Ends a line the console may have left open, so the question starts on a line of its own.
  c.console.end_line();
  std::fprintf(c.io.err, "%s [y/N] ", question.c_str());
  std::fflush(c.io.err);
  // A line typed on the terminal before the question was shown does not answer it.
  discard_terminal_input(c.io.in);
  char line[64];
  // No input stream, or its end, counts as no. The newline is written because no Enter key has
  // ended the question's line.
  if (c.io.in == nullptr || std::fgets(line, sizeof line, c.io.in) == nullptr) {
    std::fputc('\n', c.io.err);
    return false;
  }
  std::string answer = line;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' '))
    answer.pop_back();
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char.
  // With the trimming above, "Yes \n" becomes "yes".
  for (char& ch : answer) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // A stop that came while the question stood open wins over a typed yes.
  return !c.stopped() && (answer == "y" || answer == "yes");
}

// A log that cannot be written gives a warning only; the result of the write and the exit status
// stay as they are.
void log_write(Context& c, const std::string& port, const std::string& id,
               const std::string& file, const std::string& result) {
  ProgrammingLogEntry e;
  e.when = std::time(nullptr);
  e.program = PROGRAM;
  e.port = port;
  e.identification = id;
  e.software = id;
  e.file = log_file_name(file);
  e.result = result;
  if (const int error = append_programming_log(e); error != 0)
    c.say(std::string("warning: the programming log could not be written: ") + std::strerror(error));
}

// Refuses a backup name that a save would refuse, before the radio is touched.
bool backup_name_usable(Context& c, const std::string& backup) {
  // EEXIST has its own message because a backup must be a new file. --force is not consulted here:
  // it does not extend to replacing backups.
  const int problem = new_file_problem(backup);
  if (problem == EEXIST) {
    c.say(name_for_line(backup) + ": exists already; a backup never replaces a file");
    return false;
  }
  if (problem != 0) {
    c.say(directory_of(backup) + ": " + std::strerror(problem) + "; the backup cannot be saved there");
    return false;
  }
  return true;
}

// The order matters: everything that can refuse the write comes before write_memory, so those ways
// out leave the memory unwritten and the log without an entry. From write_memory on, each way out
// adds one log entry with its result.
int cmd_write(Context& c) {
  const std::string& file = c.o.args[0];
  RadioImage image;
  const ImageFileResult loaded = load_image_file(file, image);
  if (!loaded.ok) return c.fail(name_for_line(file) + ": " + loaded.error);
  const std::string& backup = c.o.backup;
  if (!backup.empty() && !backup_name_usable(c, backup)) return c.fail("not written");
  // The decoded header supplies the image mark, band letter and radio type that are compared
  // below; --layout affects this decoding, not the bytes written.
  const DecodedImage report = decode_image(image, c.o.layout);
  if (!report.header.mark_ok && !c.o.force)
    return c.fail(name_for_line(file) + ": does not begin with the image mark of a radio's memory; "
                  "give --force to write it all the same");

  // Unlike in cmd_read, the link stays open to the end of the function: preparing, backup, write
  // and read-back share one session.
  RadioLink session(c.port(), c.console, c.o.stop);
  if (!session.is_open()) return EXIT_FAILED;
  RadioImage prepared;
  std::string id;
  // Gives the identification and the radio's own bytes, from which band, type and tracking data
  // are taken before the user is asked anything.
  LinkFailure s = session.prepare(prepared, id);
  if (s.failed()) return c.fail(std::string("not written: ") + c.failure(s, NO_ANSWER));
  const int code = radio_code(id);

  // Band and type of the image against the radio's.
  const char radio_band = static_cast<char>(prepared[hdr::band_letter.offset]);
  const char file_band = report.header.band_letter;
  const RadioKind radio_type = radio_kind(code, prepared);
  // Collected first so that a wrong band and a wrong type are both named before the command gives
  // up. With --force the same lines become warnings.
  std::vector<std::string> mismatches;
  if (radio_band != file_band)
    mismatches.push_back("band: radio " + band_text(radio_band) + ", image " + band_text(file_band));
  if (radio_type != report.header.type)
    mismatches.push_back(std::string("radio type: radio ") + radio_kind_name(radio_type) +
                         ", image " + radio_kind_name(report.header.type));
  for (const std::string& m : mismatches) c.say((c.o.force ? "warning: " : "") + m);
  if (!mismatches.empty() && !c.o.force)
    return c.fail("not written: the image is not for this radio; give --force to write it all the same");

  // The calibration goes with the image: say so when it is not the radio's own.
  const std::size_t t = image_map::tracking.offset;
  // The comparison covers the tracking region except its last byte.
  const bool other_tracking =
      std::memcmp(prepared.bytes.data() + t, image.bytes.data() + t, image_map::tracking.size - 1) != 0;
  // A warning only: different tracking data do not stop the write, with or without --force.
  if (other_tracking)
    c.say("warning: the image's tracking data differ from the radio's; the write replaces the "
          "radio's calibration with the image's");

  // A stop during the checks ends the command here, before the question is shown and also when
  // --yes skips it.
  if (c.stopped()) return c.fail(std::string("not written: ") + c.stopped_text());
  if (!c.o.yes &&
      !confirmed(c, text_printf("Write %s to the radio on %s (identification %s, band %c)?",
                                name_for_line(file).c_str(), session.port_path().c_str(),
                                id.empty() ? "none" : id.c_str(), radio_band >= 0x20 ? radio_band : '?')))
    return c.fail(c.stopped() ? std::string("not written: ") + c.stopped_text()
                              : "not written: not confirmed (give --yes to write without asking)");

  // The radio as it is, kept before anything is written; no backup, no write.
  if (!backup.empty()) {
    // The whole memory is read afresh, since the backup must hold all of it as it was before the
    // write.
    RadioImage before;
    s = session.read_memory(before);
    if (s.failed())
      return c.fail(std::string("not written: the backup read failed: ") + c.failure(s, NOT_READ_WHOLE));
    // Saved with force off, so a file that appeared under this name after the first check is still
    // not replaced.
    const ImageFileResult saved = save_image_file(backup, before, false);
    if (!saved.ok) return c.fail("not written: " + name_for_line(backup) + ": " + saved.error);
    c.say("backup of the radio saved as " + name_for_line(backup));
    // Last look at the stop flag in this function before writing begins; from then on a stop comes
    // back as a failure of the link step.
    if (c.stopped()) return c.fail(std::string("not written: ") + c.stopped_text());
  }
  // How to put the radio back after a write that did not end well.
  const std::string restore =
      backup.empty() ? std::string() : "; to put the radio back: radioimage write " + name_for_line(backup);

  s = session.write_memory(image);
  // A stop during the write arrives here as well. The block count tells how far it got, and the
  // advice differs from the earlier failures because the memory may now be part old, part new.
  if (s.failed()) {
    log_write(c, session.port_path(), id, file, std::string("failed: ") + c.failure(s, NOT_SENT));
    return c.fail(std::string("write failed: ") + c.failure(s, NOT_SENT) +
                  text_printf(" after %d of %d blocks", session.blocks_sent(),
                              static_cast<int>(RADIO_BLOCK_COUNT)) +
                  "; the radio may hold a partial image: write it again before use" + restore);
  }
  RadioImage readback;
  s = session.read_memory(readback);
  // The write itself was reported as complete, so the advice is to verify rather than to write
  // again.
  if (s.failed()) {
    log_write(c, session.port_path(), id, file, std::string("not verified: ") + c.failure(s, NOT_READ_WHOLE));
    return c.fail(std::string("written, but not verified: ") + c.failure(s, NOT_READ_WHOLE) +
                  "; run radioimage verify before using the radio" + restore);
  }
  // The read-back is compared with the image over all its bytes, and the first difference is
  // enough to fail.
  if (const auto d = first_difference(image.bytes, readback.bytes)) {
    const std::string where = difference_text(*d);
    log_write(c, session.port_path(), id, file, "failed: verify differs at " + where);
    return c.fail("verify failed at " + where + "; write the image again before using the radio" +
                  restore);
  }
  // Logged as verified only after the read-back matched.
  log_write(c, session.port_path(), id, file, "verified");
  std::fprintf(c.io.out, "Written and verified: %s on %s\n", name_for_line(file).c_str(),
               session.port_path().c_str());
  // A calibration backup written back: the radio holds its own channels again, so maint's
  // warning about this backup, and about every older one of this radio, is settled.
  if (const int settled = settle_unrestored(file); settled > 0)
    c.say(text_printf("calibration backup put back: maint no longer warns about it%s",
                      settled == 1 ? ""
                      : settled == 2 ? " or an older backup of this radio"
                                     : text_printf(" or %d older backups of this radio", settled - 1).c_str()));
  return EXIT_OK;
}

// --- show, diff -------------------------------------------------------------------------

int cmd_show(Context& c) {
  const std::string& file = c.o.args[0];
  RadioImage image;
  const ImageFileResult loaded = load_image_file(file, image);
  if (!loaded.ok) return c.fail(name_for_line(file) + ": " + loaded.error);
  // Without --layout the header's fixed bytes decide the layout.
  const DecodedImage report = decode_image(image, c.o.layout);
  const std::string text =
      c.o.json ? json_text(report_json(report, file)) : report_text(report, file);
  // fputs and not fprintf: the text holds names and values from outside, and a percent sign in
  // them must not be taken as a format.
  std::fputs(text.c_str(), c.io.out);
  return EXIT_OK;
}

int cmd_diff(Context& c) {
  RadioImage a, b;
  // The first pass loads a and the second b; an unreadable first file ends the command before the
  // second is tried.
  for (int k = 0; k < 2; ++k) {
    const ImageFileResult loaded = load_image_file(c.o.args[static_cast<std::size_t>(k)], k ? b : a);
    if (!loaded.ok) return c.fail(c.o.args[static_cast<std::size_t>(k)] + ": " + loaded.error);
  }
  const ImageDiff d = diff_images(a, c.o.args[0], b, c.o.args[1]);
  if (d.differing_bytes == 0) {
    std::fprintf(c.io.out, "%s and %s are the same.\n", c.o.args[0].c_str(), c.o.args[1].c_str());
    return EXIT_OK;
  }
  std::fputs(d.text.c_str(), c.io.out);
  std::fprintf(c.io.out, "%d byte%s differ%s.\n", d.differing_bytes,
               d.differing_bytes == 1 ? "" : "s", d.differing_bytes == 1 ? "s" : "");
  // As with verify, files that differ give the failure status.
  return EXIT_FAILED;
}

// --- ports, log -------------------------------------------------------------------------

int cmd_ports(Context& c) {
  const auto ports = list_serial_ports();
  // Finding no ports is a message and not a failure; the status is still success.
  if (ports.empty()) c.say("no serial ports found");
  for (const SerialPortInfo& p : ports) {
    std::string line = text_printf("%-14s %s", p.device.c_str(), p.kind.c_str());
    // The kind is padded to 10 characters only when an ID follows: a kind of 3 letters gets 7
    // blanks and the separator. The size test keeps the unsigned subtraction from wrapping for
    // longer kinds.
    if (!p.usb_id.empty()) line += std::string(p.kind.size() < 10 ? 10 - p.kind.size() : 0, ' ') + " " + p.usb_id;
    if (!p.usb_name.empty()) line += " " + p.usb_name;
    std::fprintf(c.io.out, "%s\n", line.c_str());
    for (const std::string& name : p.by_id) std::fprintf(c.io.out, "    %s\n", name.c_str());
  }
  return EXIT_OK;
}

int cmd_log(Context& c) {
  const std::string path = programming_log_path();
  if (path.empty()) return c.fail("no state directory for the programming log");
  std::ifstream in(path, std::ios::binary);
  // A log that does not open is taken as not begun, which is normal before the first write, so the
  // status is success.
  if (!in) {
    c.say("no programming log yet (" + path + ")");
    return EXIT_OK;
  }
  char buffer[4096];
  // The last read usually falls short and fails, yet gcount still tells what it got. A log of 5000
  // bytes is copied as 4096 and then 904; the next read gets 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    std::fwrite(buffer, 1, static_cast<std::size_t>(in.gcount()), c.io.out);
  return EXIT_OK;
}

// --- table of commands ------------------------------------------------------------------

struct Command {
  const char* name;
  // The exact number of arguments; run_command lets only a read with --personality have none
  // instead.
  std::size_t args;
  const char* arg_names;
  int (*run)(Context&);
  bool radio;            // talks to the radio (--port applies)
  // One flag for each option a command accepts. The rows of COMMANDS fill them by position, so a
  // new flag must go in at the same place in both.
  bool force, yes, json, layout, backup;
  bool personality = false;  // --personality applies; the FILE may then be left out
};

// After the handler the values are radio, force, yes, json, layout, backup and personality. The
// write row therefore takes all but --json and --personality; rows that leave out the last value
// get false.
constexpr Command COMMANDS[] = {
    {"read", 1, "FILE", cmd_read, true, true, false, false, false, false, true},
    {"write", 1, "FILE", cmd_write, true, true, true, false, true, true},
    {"verify", 1, "FILE", cmd_verify, true, false, false, false, false, false},
    {"show", 1, "FILE", cmd_show, false, false, false, true, true, false},
    {"diff", 2, "A B", cmd_diff, false, false, false, false, false, false},
    {"ports", 0, "", cmd_ports, false, false, false, false, false, false},
    {"log", 0, "", cmd_log, false, false, false, false, false, false},
};

// Fills in the program name. The leading :: reaches the shared function, which takes its arguments
// in another order.
int usage_error(std::FILE* err, const std::string& text) { return ::usage_error("radioimage", text, err); }

}  // namespace

// Written by hand beside COMMANDS: a command or option added there needs its line here as well.
void print_usage(std::FILE* out) {
  std::fputs(
      "usage: radioimage [OPTION]... COMMAND [FILE]...\n"
      "Reads, backs up, restores, verifies and shows a radio's 2048-byte memory.\n"
      "\n"
      "Commands:\n"
      "  read FILE      read the whole radio into FILE (never replaces a file without --force)\n"
      "  read --personality OUT.per [FILE]\n"
      "                 also (or only) save the personality that programs the radio read\n"
      "  write FILE     write the image FILE to the radio and verify it by reading it back\n"
      "  verify FILE    compare the radio with FILE without writing (exit 1 when they differ)\n"
      "  show FILE      decode the image FILE: header, channels, tracking data\n"
      "  diff A B       the differences of two image files, by region and by channel\n"
      "  ports          list the serial ports of this system\n"
      "  log            print the programming log\n"
      "\n"
      "Options:\n"
      "  --port DEVICE  talk to the radio on DEVICE (see Settings below)\n"
      "  --wake HEX     wake character sent to the radio (default 05, or RVX_WAKE)\n"
      "  --ready HEX    ready character the radio answers (default 06, or RVX_READY)\n"
      "  --force        read: replace FILE; write: write an image whose band or radio type\n"
      "                 is not the radio's, or that lacks the image mark\n"
      "  --yes          write: do not ask before writing\n"
      "  --backup FILE  write: first read the radio into FILE (a new file); no backup, no write\n"
      "  --trace FILE   read, write, verify: every byte sent and received, with its time and\n"
      "                 step, into FILE\n"
      "  --personality OUT.per\n"
      "                 read: save the personality that programs the radio (for cloning it\n"
      "                 into others: each keeps its own tracking data); what the radio does\n"
      "                 not keep (serial, radio text) is left empty and said on stderr\n"
      "  --json         show: print JSON for scripts\n"
      "  --layout L     show, write: decode as layout L (standard or scan-system) instead of\n"
      "                 the layout the header's fixed bytes tell\n"
      "  --show-config  say which settings, device and bytes it would use, and stop\n"
      "  -h, --help     show this text\n"
      "  -V, --version  show the version\n"
      "\n",
      out);
  // The settings text comes from the shared settings code and stands between the options and the
  // exit status.
  std::fputs(settings_help().c_str(), out);
  std::fputs(
      "\n"
      "Exit status: 0 success (verify: equal; diff: the same), 1 failure (verify, diff:\n"
      "they differ), 2 usage error. Ctrl+C stops at the next block; the radio session is\n"
      "always ended.\n",
      out);
}

// Checks come before any work: a misplaced option or a wrong argument count gives a usage error
// before a file, trace or port is opened.
int run_command(const CommandOptions& o, CommandIo& io) {
  const Command* cmd = nullptr;
  for (const Command& k : COMMANDS)
    if (o.command == k.name) cmd = &k;
  if (cmd == nullptr)
    return usage_error(io.err, o.command.empty() ? "no command given" : "unknown command '" + o.command + "'");
  if (!o.personality.empty() && !cmd->personality)
    return usage_error(io.err, std::string("--personality does not apply to ") + cmd->name);
  // The check above has let --personality through only for a command that takes it, so this covers
  // read without a FILE. With two files, read is still refused.
  const bool file_optional = !o.personality.empty() && o.args.empty();
  if (o.args.size() != cmd->args && !file_optional)
    return usage_error(io.err, text_printf("%s takes %s%s", cmd->name,
                                           cmd->args ? "" : "no arguments",
                                           cmd->arg_names));
  // Stops an empty name, such as an unset shell variable in quotes, before a handler takes it for
  // a file or, in read, for no file at all.
  for (const std::string& a : o.args)
    if (a.empty()) return usage_error(io.err, std::string(cmd->name) + ": an empty file name");
  if (!o.port.empty() && !cmd->radio) return usage_error(io.err, std::string("--port does not apply to ") + cmd->name);
  if (o.force && !cmd->force) return usage_error(io.err, std::string("--force does not apply to ") + cmd->name);
  if (o.yes && !cmd->yes) return usage_error(io.err, std::string("--yes does not apply to ") + cmd->name);
  if (o.json && !cmd->json) return usage_error(io.err, std::string("--json does not apply to ") + cmd->name);
  if (o.layout && !cmd->layout) return usage_error(io.err, std::string("--layout does not apply to ") + cmd->name);
  if (!o.backup.empty() && !cmd->backup) return usage_error(io.err, std::string("--backup does not apply to ") + cmd->name);
  // The trace records the bytes on the line, so it shares the radio flag with --port.
  if (!o.trace.empty() && !cmd->radio) return usage_error(io.err, std::string("--trace does not apply to ") + cmd->name);
  Context c(o, io);
  if (!o.trace.empty()) {
    // Before the port opens: a trace that cannot be written stops the command at once.
    std::string error;
    c.trace = PortTrace::create(o.trace, PROGRAM, error);
    if (!c.trace) {
      c.say("--trace: " + error);
      // Ends with the usage status, not the failure status, and without running the command.
      return EXIT_USAGE;
    }
  }
  // The handler's link is local to it, so the port is done with by the time the trace is finished
  // below.
  const int status = cmd->run(c);
  c.console.end_line();
  if (c.trace)
    if (const std::string failure = c.trace->finish(); !failure.empty())
      c.say("warning: the trace " + o.trace + " could not be written whole: " + failure);
  // Flushed here so that the results are out before the caller goes on with the status.
  std::fflush(io.out);
  return status;
}
