/*
 * Works out which serial device and which wake and ready bytes a program uses, and which source
 * chose each. resolve_radio_settings drives the rest: it reads rvx.conf through read_text_settings
 * and parse_text_settings, takes the port number from the 7-byte file by the caller's rule, then
 * goes through the sources for each value in order of precedence. The port number has to be known
 * before the device, because it selects the environment variable and the default device. Trouble
 * with the 7-byte file falls back to defaults without a message, while a mistake in rvx.conf is an
 * error.
 */
#include "common/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/device_text.h"
#include "platform/file_util.h"
#include "common/search_path.h"
#include "common/wire_byte.h"

std::optional<SettingsFile> settings_file_in_use(const std::string& program_dir) {
  return find_settings_file(settings_directories(program_dir));
}

MaintSettings load_settings_maint(const std::string& program_dir) {
  return load_settings_maint(settings_file_in_use(program_dir));
}

ProgSettings load_settings_progradio(const std::string& program_dir) {
  return load_settings_progradio(settings_file_in_use(program_dir));
}

// Each early return gives back the untouched defaults, so port and band come either both from the
// file or both from the defaults.
MaintSettings load_settings_maint(const std::optional<SettingsFile>& file) {
  MaintSettings s;
  if (!file) return s;
  FileError ignored;  // a settings file that cannot be read leaves the defaults
  UniqueFd fd = open_regular(file->path, FileAccess::read, ignored);
  if (!fd) return s;
  const FileStatus st = file_status(fd);
  // The length is checked before reading: an 8-byte file gives port 1 here, though
  // load_settings_progradio would take its first 7 bytes.
  if (!st.regular() || st.size != static_cast<long long>(SETTINGS_SIZE)) return s;
  unsigned char bytes[SETTINGS_SIZE] = {};
  if (read_all(fd, bytes, SETTINGS_SIZE).bytes != SETTINGS_SIZE) return s;
  // Not range-checked: a byte 4 of 9 gives port 9, which port_device_variable and
  // port_device_default treat like COM1.
  s.port = bytes[4];
  s.band_code = bytes[6];
  return s;
}

ProgSettings load_settings_progradio(const std::optional<SettingsFile>& file) {
  ProgSettings s;
  if (!file) return s;
  const FileAccess access = file->in_program_dir ? FileAccess::update : FileAccess::read;
  FileError ignored;
  UniqueFd fd = open_regular(file->path, access, ignored);
  if (!fd) return s;
  // Set as soon as the file opens, so a 3-byte file counts as read although its port stays 1.
  s.read = true;
  unsigned char bytes[SETTINGS_SIZE] = {};
  const ReadAllResult r = read_all(fd, bytes, SETTINGS_SIZE);
  // The count shows that byte 4 came from the file and is not the zero the array began with.
  if (r.bytes > 4 && (bytes[4] == 1 || bytes[4] == 2)) s.port = bytes[4];
  return s;
}

// --- rvx.conf -----------------------------------------------------------------------------

namespace {

constexpr std::size_t TEXT_SETTINGS_MAX_SIZE = 64 * 1024;

// Carriage return counts as a blank, so files with CR LF line ends parse like those with LF. The
// result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Control characters of a line quoted in a message are shown as '?', so a stray byte in
// the file cannot act on the terminal.
std::string shown(std::string_view s) {
  std::string out;
  for (const char c : s) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // the cast keeps UTF-8 text in messages intact.
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7F ? '?' : c;
  }
  return out;
}

}  // namespace

bool parse_text_settings(std::string_view text, const std::string& path, TextSettings& out,
                         std::string& error) {
  // Settings collect here and reach `out` only after the last line has passed, so a failure leaves
  // `out` as it was.
  TextSettings parsed;
  parsed.path = path;
  // Editors that save UTF-8 may begin the file with a byte-order mark; it is not text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // Counted before comments and blank lines are skipped, so the number in a message matches the
    // line in the file.
    ++number;
    // A last line without a newline makes find return npos; min turns that into the end of the
    // text, and `pos` then lands one past it and ends the loop.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const auto fail = [&](const std::string& what) {
      error = path + " line " + std::to_string(number) + ": " + what;
      return false;
    };
    // The comment is cut before the line is split, and there is no quoting, so a value cannot
    // contain '#': "port = /dev/a#b" gives /dev/a.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trimmed(line);
    if (line.empty()) continue;
    // The first '=' splits the line; later ones belong to the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return fail("not a setting: '" + shown(line) + "' (write key = value)");
    const std::string_view key = trimmed(line.substr(0, eq));
    const std::string_view value = trimmed(line.substr(eq + 1));
    // Points at the member the key names, so the duplicate check and the final store are shared by
    // the three keys. A new key needs an entry here and a value check below.
    std::optional<TextSetting>* slot = key == "port"    ? &parsed.port
                                       : key == "wake"  ? &parsed.wake
                                       : key == "ready" ? &parsed.ready
                                                        : nullptr;
    if (slot == nullptr)
      return fail("unknown setting '" + shown(key) + "' (the settings are port, wake and ready)");
    if (*slot)
      return fail(std::string(key) + " is already set on line " + std::to_string((*slot)->line) +
                  " (each setting once)");
    if (value.empty())
      return fail(std::string(key) + " has no value (" +
                  (key == "port" ? std::string("a device path, for example ") + serial_device_example()
                                 : std::string("a hexadecimal byte, for example 05")) + ")");
    // shown alters only control characters, so a difference means the value holds one. A tab
    // inside the value is refused too, since trimmed removes tabs only at the ends.
    if (shown(value) != value) return fail(std::string(key) + ": a control character in the value");
    if (key == "port") {
      if (is_network_device_text(value)) {
        // Parsed only to find mistakes while the line number is known; the text itself is what
        // gets stored.
        DeviceText device;
        if (std::string why; !parse_device_text(value, device, why)) return fail("port: " + why);
      } else if (!can_name_serial_device(value)) {
        return fail("port: not a device path: " + shown(value) + " (for example " +
                    serial_device_example() + " or tcp://HOST:PORT)");
      }
    } else if (std::string why; !wire_byte_from_text(value, why)) {
      return fail(std::string(key) + ": " + shown(why));
    }
    *slot = TextSetting{std::string(value), number};
  }
  out = std::move(parsed);
  return true;
}

bool read_text_settings(const std::string& path, TextSettings& out, std::string& error) {
  FileError opened;
  UniqueFd fd = open_regular(path, FileAccess::read, opened);
  if (!fd) {
    error = path + ": cannot be read: " + file_error_text(opened);
    return false;
  }
  // One byte more than the limit tells the cases apart: a file of exactly 65536 bytes passes, a
  // longer one fills all 65537 and is refused.
  std::string text(TEXT_SETTINGS_MAX_SIZE + 1, '\0');
  const ReadAllResult r =
      read_all(fd, reinterpret_cast<unsigned char*>(text.data()), text.size());
  if (r.error != 0) {
    error = path + ": cannot be read: " + file_error_text(r.error);
    return false;
  }
  if (r.bytes > TEXT_SETTINGS_MAX_SIZE) {
    error = path + ": too large for a settings file (more than 64 KiB)";
    return false;
  }
  // The buffer was filled with NULs, so it must be cut to the bytes read before the search for a
  // NUL, or the padding would make short files fail.
  text.resize(r.bytes);
  if (text.find('\0') != std::string::npos) {
    error = path + ": not a text file";
    return false;
  }
  return parse_text_settings(text, path, out, error);
}

// --- the settings in force ------------------------------------------------------------------

namespace {

// A variable set to the empty string counts as not set, so the next source is tried. The pointer
// belongs to the environment and is not to be freed.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string line_of(const TextSettings& file, const TextSetting& s) {
  return file.path + " line " + std::to_string(s.line);
}

// One wake or ready byte: the option, else the environment, else rvx.conf, else built in.
bool resolve_wire_byte(const std::string& option, const char* option_name, const char* env,
                       const TextSettings* file, const std::optional<TextSetting> TextSettings::*key,
                       std::uint8_t builtin, std::uint8_t& value, ChosenBy& by,
                       std::string& error) {
  // The first source present is final: a malformed --wake is an error even if rvx.conf holds a
  // good value. `by` is filled before the text is parsed, because the message and the caller's
  // failed_from both need it on failure.
  std::string text;
  if (!option.empty()) {
    text = option;
    by = {SettingFrom::option, option_name};
  } else if (const char* e = environment(env)) {
    text = e;
    by = {SettingFrom::environment, env};
  } else if (file != nullptr && file->*key) {
    // `key` selects the wake or the ready member, which lets one function serve both bytes.
    text = (file->*key)->value;
    by = {SettingFrom::text_file, line_of(*file, *(file->*key))};
  } else {
    value = builtin;
    by = {};
    return true;
  }
  std::string why;
  const auto byte = wire_byte_from_text(text, why);
  if (!byte) {
    error = by.where + ": " + why;
    return false;
  }
  value = *byte;
  return true;
}

}  // namespace

bool resolve_radio_settings(SettingsRule rule, const std::string& program_dir,
                            const SettingsOptions& options, RadioSettings& out,
                            std::string& error, SettingFrom* failed_from) {
  // Expects `error` to be filled already; it returns false so that an error path can be a single
  // return statement.
  const auto failed = [failed_from](SettingFrom from) {
    if (failed_from != nullptr) *failed_from = from;
    return false;
  };
  RadioSettings s;
  const std::vector<std::string> dirs = settings_directories(program_dir);
  if (const auto path = find_text_settings_file(dirs)) {
    TextSettings text;
    // A mistake in rvx.conf stops the program's settings here, even when options would have
    // overridden every value in it.
    if (!read_text_settings(*path, text, error)) return failed(SettingFrom::text_file);
    s.text_file = std::move(text);
  }
  // Points into `s`, so it may be used only until `s` is moved into `out`.
  const TextSettings* text = s.text_file ? &*s.text_file : nullptr;

  s.settings_file = find_settings_file(dirs);
  // This settles s.port for the device choice below: with byte 4 = 2 the variable asked for is
  // RVX_COM2, and RVX_COM1 is not looked at.
  if (rule == SettingsRule::maint) {
    const MaintSettings m = load_settings_maint(s.settings_file);
    s.port = m.port;
    s.band_code = m.band_code;
    s.settings_file_read = s.settings_file.has_value();
  } else {
    const ProgSettings p = load_settings_progradio(s.settings_file);
    s.port = p.port;
    s.settings_file_read = p.read;
  }

  // The device: --port, the environment variable of the port number, rvx.conf, the port
  // number of the 7-byte file, the built-in COM1.
  if (!options.port.empty()) {
    s.device = options.port;
    s.device_by = {SettingFrom::option, "--port"};
  } else if (const char* e = environment(port_device_variable(s.port))) {
    s.device = e;
    s.device_by = {SettingFrom::environment, port_device_variable(s.port)};
  } else if (text != nullptr && text->port) {
    s.device = text->port->value;
    s.device_by = {SettingFrom::text_file, line_of(*text, *text->port)};
  } else {
    s.device = port_device_default(s.port);
    // With no file found, or one progradio's rule could not open, device_by keeps its initial
    // built_in and "default".
    if (s.settings_file && s.settings_file_read)
      s.device_by = {SettingFrom::settings_file, s.settings_file->path};
  }

  // A port on a serial server written so that it cannot be reached is refused here, where
  // it can still be said which setting gave it.
  if (is_network_device_text(s.device)) {
    // A port from rvx.conf has passed this check in parse_text_settings; here it also covers
    // --port and the environment variable. The parsed result is dropped and s.device stays text.
    DeviceText device;
    if (std::string why; !parse_device_text(s.device, device, why)) {
      error = s.device_by.where + ": " + why;
      return failed(s.device_by.from);
    }
  }

  if (!resolve_wire_byte(options.wake, "--wake", RADIO_WAKE_ENV, text, &TextSettings::wake,
                         RADIO_WAKE_CHAR, s.wake, s.wake_by, error))
    return failed(s.wake_by.from);
  if (!resolve_wire_byte(options.ready, "--ready", RADIO_READY_ENV, text, &TextSettings::ready,
                         RADIO_READY_CHAR, s.ready, s.ready_by, error))
    return failed(s.ready_by.from);
  // Reached only when every value is good, so after a failure `out` still holds what the caller
  // put there.
  out = std::move(s);
  return true;
}

// Put together at run time because folders and serial devices differ between systems. The order it
// states has to match the branches in resolve_radio_settings and resolve_wire_byte.
std::string settings_help() {
  const std::string sub = std::string(1, folder_separator()) + CONFIG_SUBDIRECTORY;
  std::string help =
      "Settings: an option wins over the environment (RVX_COM1 or RVX_COM2 for the port's\n"
      "device, RVX_WAKE, RVX_READY), which wins over the text file rvx.conf (port = DEVICE,\n"
      "wake = HEX, ready = HEX), which wins over the 7-byte RVXCNV.OVR (byte 4 = 2 selects\n"
      "COM2). Both files are looked for beside the program, in ";
  help += user_settings_folder_text() + sub + ", in " + system_settings_folder_text() + sub + ".\n";
  // Where the system names its serial ports otherwise than COM1 and COM2, which they are.
  if (const std::string com1 = port_device_default(1); com1 != "COM1")
    help += "COM1 is " + com1 + ", COM2 " + port_device_default(2) + ". ";
  help +=
      "A device may be a port on a serial server:\n"
      "tcp://HOST:PORT (raw) or rfc2217://HOST:PORT. --show-config says what chose each value.\n";
  return help;
}
