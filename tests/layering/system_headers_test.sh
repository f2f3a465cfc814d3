#!/bin/sh
# The rule of system_headers.sh on small trees: where a system header may stand and where
# it may not, and the spellings of an include that must not slip past it.
set -eu
check=$(dirname "$0")/system_headers.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# case EXPECTED FILE LINE: a tree holding one file with one line, then the checker.
case_of() {
  expected=$1 file=$2 line=$3
  rm -rf "$tmp/tree"
  mkdir -p "$tmp/tree/$(dirname "$file")"
  printf '%s\n' "$line" > "$tmp/tree/$file"
  if "$check" "$tmp/tree" > "$tmp/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file with '$line': expected $expected, got $got"
    cat "$tmp/out"
    failures=$((failures + 1))
  elif [ "$got" = fail ] && ! grep -q "^$file:1:" "$tmp/out"; then
    echo "FAIL: $file with '$line' refused without naming the file and line"
    cat "$tmp/out"
    failures=$((failures + 1))
  fi
}

case_of fail progradio/run.cpp        '#include <unistd.h>'
case_of fail radioimage/console.cpp   '#include <sys/ioctl.h>'
case_of fail common/settings.h        '#include <fcntl.h>'
case_of fail maint/calibration.cpp    '  #  include   < termios.h >'
case_of fail screen/window.cpp        '#include <signal.h>'
case_of fail sim/main.cpp             '#include <pty.h>'
case_of fail persedit/main.cpp        '#include <stdlib.h>'
case_of pass platform/posix/files.cpp '#include <unistd.h>'
case_of pass link/backend/serial.cpp  '#include <termios.h>'
case_of pass screen/backend/term.cpp  '#include <curses.h>'
case_of pass progradio/run_test.cpp   '#include <sys/wait.h>'
case_of pass persprint/report_fuzz.cpp '#include <fcntl.h>'
case_of pass link/link_test_support.h '#include <gtest/gtest.h>'
case_of pass tests/e2e/driver.cpp     '#include <spawn.h>'
case_of pass bench/link/bench.cpp     '#include <sys/resource.h>'
case_of pass progradio/main.cpp       '#include <getopt.h>'
case_of pass common/text.cpp          '#include <csignal>'
case_of pass common/text.cpp          '#include "common/text.h"'
case_of pass common/text.cpp          '// #include <unistd.h> was here'

[ "$failures" -eq 0 ]
