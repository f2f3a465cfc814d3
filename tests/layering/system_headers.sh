#!/bin/sh
# The operating system is reached through platform/ and the back ends only. Every source of
# the programs and libraries elsewhere includes no system header: an angle-bracket include
# ending in .h (unistd.h, fcntl.h, sys/stat.h, termios.h, grp.h, dirent.h, signal.h, ...)
# other than <getopt.h>, the option parser every program is built on. The C++ library's
# own headers (<csignal>, <cstdio>, <filesystem>) have no .h and are always fine.
# Test code (tests/, bench/, *_test.cpp, *_fuzz.cpp, *test_support.h) may use the system
# to set up what it tests.
#
# Usage: system_headers.sh ROOT   (status 1 and one line per include when one is found)
set -eu
root=$1
cd "$root"
found=$(find . \( -path ./build -o -path './build-*' -o -path ./tests -o -path ./bench \
                -o -path ./platform -o -path '*/backend' -o -path './.*' \) -prune -o \
             -type f \( -name '*.cpp' -o -name '*.h' \) \
             ! -name '*_test.cpp' ! -name '*_fuzz.cpp' ! -name '*test_support.h' -print |
        sort |
        xargs -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*\.h[[:space:]]*>' |
        grep -vE '<[[:space:]]*getopt\.h[[:space:]]*>' || true)
if [ -n "$found" ]; then
  echo "system headers outside platform/ and the back ends (move the call into platform/):"
  echo "$found" | sed 's|^\./||'
  exit 1
fi
