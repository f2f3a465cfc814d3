#!/bin/sh
# The libraries of plain C++ call the operating system only through platform/: none of
# them calls a system function itself, whether its header came in by a path the header
# rule sees (unistd.h) or by one it does not (<csignal> and <cstdio> declare some too).
# Each argument is a static library; status 1 with one line per call found.
set -eu
# What the programs reach through platform/ and the back ends: files and folders, locks,
# signals, the terminal, users and groups, processes, the local time. Not nanosleep or
# clock_gettime: the C++ library's own clocks and sleep_for may call them inline.
calls='open|open64|openat|openat64|creat|close|read|write|pread|pread64|pwrite|pwrite64|lseek|lseek64|dup|dup2|dup3|pipe|pipe2|fcntl|fcntl64|ioctl|flock|lockf|fsync|fdatasync|ftruncate|ftruncate64|truncate|stat|stat64|fstat|fstat64|lstat|lstat64|fstatat|fstatat64|statx|__xstat|__xstat64|__fxstat|__fxstat64|__lxstat|__lxstat64|access|faccessat|unlink|unlinkat|rmdir|mkdir|mkdirat|rename|renameat|renameat2|link|linkat|symlink|readlink|readlinkat|realpath|chmod|fchmod|chown|fchown|lchown|umask|opendir|fdopendir|readdir|readdir64|closedir|fdopen|fileno|mkstemp|mkstemp64|tmpfile|sigaction|sigprocmask|pthread_sigmask|sigemptyset|sigaddset|sigaltstack|signal|kill|pause|alarm|isatty|tcgetattr|tcsetattr|tcflush|tcdrain|cfmakeraw|ttyname|getgrgid|getgrgid_r|getgrnam|getpwuid|getpwuid_r|getpwnam|getuid|geteuid|getgid|getegid|getpid|getppid|fork|vfork|execv|execve|execvp|waitpid|posix_spawn|poll|ppoll|select|pselect|usleep|sleep|localtime_r|gmtime_r|syscall|posix_openpt|grantpt|unlockpt|ptsname'
status=0
for lib in "$@"; do
  found=$(nm --undefined-only "$lib" 2>/dev/null | awk '{print $NF}' | sed 's/@.*//' |
          grep -xE "$calls" | sort -u | tr '\n' ' ' || true)
  if [ -n "$found" ]; then
    echo "$(basename "$lib") calls the system itself (move the call into platform/): $found"
    status=1
  fi
done
exit $status
