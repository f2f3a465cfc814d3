#include "link/show_config.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

#include "common/file_util.h"
#include "common/search_path.h"
#include "common/settings.h"
#include "link/backend/posix_serial.h"

int show_config(std::FILE* out, SettingsRule rule, const std::string& program_dir) {
  const std::optional<SettingsFile> file = settings_file_in_use(program_dir);
  std::fprintf(out, "Settings file: %s\n", file ? file->path.c_str() : "none (defaults apply)");
  std::fputs("  searched, in order:", out);
  for (const std::string& d : settings_directories(program_dir))
    std::fprintf(out, " %s/%s", d.c_str(), SETTINGS_FILE_NAME);
  std::fputs("\n", out);

  // A name that is there but cannot be read as a file (a directory, a FIFO, no permission)
  // is passed over by both programs; say why, wherever it lies.
  bool readable = true;
  if (file) {
    UniqueFd fd(open_regular(file->path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
      const int error = errno;
      readable = false;
      std::fprintf(out, "  (%s: ignored)\n",
                   error == EISDIR ? "a directory" : error == ENOTREG ? "not a regular file"
                                                                      : file_error_text(error));
    }
  }

  int port = 1;
  if (rule == SettingsRule::maint) {
    const MaintSettings s = load_settings_maint(file);
    port = s.port;
    std::fprintf(out, "Initial band code: %d\n", s.band_code);
  } else {
    const ProgSettings s = load_settings_progradio(file);
    port = s.port;
    if (file && !s.read && readable && file->in_program_dir)
      std::fputs("  (cannot be opened for update beside the program: ignored)\n", out);
  }
  // The device and what chose it: --port, the environment, or the built-in default.
  const std::string device = posix_serial_path(port - 1);
  const char* variable = port == 2 ? "RVX_COM2" : "RVX_COM1";
  const char* value = std::getenv(variable);
  const std::string builtin = port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
  std::string source = "--port";
  if (value != nullptr && *value != '\0' && device == value) source = variable;
  else if (device == builtin) source = "default";
  std::fprintf(out, "Port: COM%d%s, device %s (%s)\n", port,
               port == 1 || port == 2 ? "" : " (opened as COM1)", device.c_str(), source.c_str());
  if (rule == SettingsRule::maint)
    std::fprintf(out, "Help texts: %s\n", find_help_directory(program_dir).c_str());
  return 0;
}
