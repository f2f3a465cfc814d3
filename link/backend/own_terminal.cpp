#include "link/backend/own_terminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <initializer_list>

bool is_own_terminal(int fd) {
  struct stat device {};
  if (::fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  // /dev/tty is always the controlling terminal, whatever it stands for.
  if (device.st_rdev == makedev(5, 0)) return true;
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    if (::fstat(standard, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev)
      return true;
  }
  // The controlling terminal under its own name (/dev/pts/N) belongs to this session.
  const pid_t session = ::getsid(0);
  return session > 0 && ::tcgetsid(fd) == session;
}
