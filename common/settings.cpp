#include "common/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_util.h"

MaintSettings load_settings_maint(const std::string& program_dir) {
  MaintSettings s;
  const auto path = find_nocase(program_dir, SETTINGS_FILE_NAME);
  if (!path) return s;
  UniqueFd fd(open_regular(*path, O_RDONLY | O_CLOEXEC));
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

ProgSettings load_settings_progradio(const std::string& program_dir) {
  ProgSettings s;
  const auto path = find_nocase(program_dir, SETTINGS_FILE_NAME);
  if (!path) return s;
  UniqueFd fd(open_regular(*path, O_RDWR | O_CLOEXEC));
  if (!fd) return s;
  s.read = true;
  unsigned char bytes[SETTINGS_SIZE] = {};
  const ReadAllResult r = read_all(fd.get(), bytes, SETTINGS_SIZE);
  if (r.bytes > 4 && (bytes[4] == 1 || bytes[4] == 2)) s.port = bytes[4];
  return s;
}
