/*
 * Reports settings that were resolved beforehand, without opening the serial port. For each of the
 * two kinds of settings file it names the one in use and then the places searched; the port, its
 * device and the wake and ready bytes follow, each with what chose it. The settings file is opened
 * once more here, for reading only, to explain why it was passed over. Under the maint rule the
 * report ends with the band code and the help directory.
 */
#include "link/show_config.h"

#include <cerrno>

#include "common/device_text.h"
#include "platform/file_util.h"
#include "common/search_path.h"
#include "platform/system_names.h"

namespace {

// Prints the candidates in the order settings_directories gives them, always with the spelling
// passed in `name`, even where the file was found in another letter case.
void searched(std::FILE* out, const std::string& program_dir, const char* name) {
  std::fputs("  searched, in order:", out);
  for (const std::string& d : settings_directories(program_dir))
    std::fprintf(out, " %s%c%s", d.c_str(), folder_separator(), name);
  std::fputs("\n", out);
}

}  // namespace

int show_config(std::FILE* out, SettingsRule rule, const RadioSettings& s,
                const std::string& program_dir) {
  std::fprintf(out, "Text settings: %s\n",
               s.text_file ? s.text_file->path.c_str() : "none");
  searched(out, program_dir, TEXT_SETTINGS_FILE_NAME);
  const std::optional<SettingsFile>& file = s.settings_file;
  std::fprintf(out, "Settings file: %s\n", file ? file->path.c_str() : "none (defaults apply)");
  searched(out, program_dir, SETTINGS_FILE_NAME);
  // A name that is there but cannot be read as a file (a directory, a FIFO, no permission)
  // is passed over by both programs; say why, wherever it lies.
  bool readable = true;
  if (file) {
    FileError error;
    // The open is the whole check: nothing is read from the descriptor.
    UniqueFd fd = open_regular(file->path, FileAccess::read, error);
    if (!fd) {
      readable = false;
      std::fprintf(out, "  (%s: ignored)\n",
                   error.is_os(EISDIR)                          ? "a directory"
                   : error.kind == FileError::Kind::not_regular ? "not a regular file"
                                                                : file_error_text(error));
    }
  }
  // `readable` keeps a second reason from being added under one already printed above.
  if (file && !s.settings_file_read && readable && file->in_program_dir)
    std::fputs("  (cannot be opened for update beside the program: ignored)\n", out);

  // A port number other than 1 or 2 is shown as stored, with a note: 3 gives "COM3 (opened as
  // COM1)".
  std::fprintf(out, "Port: COM%d%s, device %s (%s)\n", s.port,
               s.port == 1 || s.port == 2 ? "" : " (opened as COM1)", s.device.c_str(),
               s.device_by.where.c_str());
  if (DeviceText d; is_network_device_text(s.device)) {
    std::string why;
    if (parse_device_text(s.device, d, why)) {
      std::fprintf(out, "  a port on the serial server %s, %s\n", network_host_port(d).c_str(),
                   d.kind == DeviceKind::tcp
                       ? "raw TCP (the server's port must be set to 1200 bit/s 8N1)"
                       : "Telnet with RFC 2217 (this program sets 1200 bit/s 8N1)");
      // The allowance counts hundredths of a second, so 150 prints as 1.50 and 5 as 0.05.
      if (d.allowance)
        std::fprintf(out, "  each answer may come %d.%02d s later (timeout=)\n", *d.allowance / 100,
                     *d.allowance % 100);
      else
        std::fputs("  each answer may come later by the round trip measured at connection\n", out);
    }
  }
  std::fprintf(out, "Wake byte: %02X (%s)\n", s.wake, s.wake_by.where.c_str());
  std::fprintf(out, "Ready byte: %02X (%s)\n", s.ready, s.ready_by.where.c_str());
  if (rule == SettingsRule::maint) {
    std::fprintf(out,
                 "Initial band code: %d (byte 6 of the settings file; every readout of a radio\n"
                 "  replaces it by the radio's own band, so it does not change what is written)\n",
                 s.band_code);
    std::fprintf(out, "Help texts: %s\n", find_help_directory(program_dir).c_str());
  }
  return 0;
}
