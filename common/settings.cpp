#include "common/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_util.h"
#include "common/search_path.h"

std::optional<SettingsFile> settings_file_in_use(const std::string& program_dir) {
  return find_settings_file(settings_directories(program_dir));
}

MaintSettings load_settings_maint(const std::string& program_dir) {
  return load_settings_maint(settings_file_in_use(program_dir));
}

ProgSettings load_settings_progradio(const std::string& program_dir) {
  return load_settings_progradio(settings_file_in_use(program_dir));
}

MaintSettings load_settings_maint(const std::optional<SettingsFile>& file) {
  MaintSettings s;
  if (!file) return s;
  FileError ignored;  // a settings file that cannot be read leaves the defaults
  UniqueFd fd(open_regular(file->path, O_RDONLY | O_CLOEXEC, ignored));
  if (!fd) return s;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(SETTINGS_SIZE))
    return s;
  unsigned char bytes[SETTINGS_SIZE] = {};
  if (read_all(fd.get(), bytes, SETTINGS_SIZE).bytes != SETTINGS_SIZE) return s;
  s.port = bytes[4];
  s.band_code = bytes[6];
  return s;
}

ProgSettings load_settings_progradio(const std::optional<SettingsFile>& file) {
  ProgSettings s;
  if (!file) return s;
  const int access = file->in_program_dir ? O_RDWR : O_RDONLY;
  FileError ignored;
  UniqueFd fd(open_regular(file->path, access | O_CLOEXEC, ignored));
  if (!fd) return s;
  s.read = true;
  unsigned char bytes[SETTINGS_SIZE] = {};
  const ReadAllResult r = read_all(fd.get(), bytes, SETTINGS_SIZE);
  if (r.bytes > 4 && (bytes[4] == 1 || bytes[4] == 2)) s.port = bytes[4];
  return s;
}
