#!/usr/bin/env bash
# The cases of platform_test that need a console (the terminal functions, Ctrl+C from the
# console), run on a terminal in tmux: a program that ctest starts under Wine has none.
# Usage: console_test.sh PLATFORM_TEST_EXE
set -euo pipefail
test_exe=$1
# shellcheck source=tests/windows/wine.sh
. "$(dirname "$0")/../../tests/windows/wine.sh"
wine_scratch
result="Z:${dir//\//\\}\\result.xml"
start_session console "wine '$test_exe' --gtest_filter='Win32Terminal.*:Win32StopSignals.TheConsoles*' \
  '--gtest_output=xml:$result'"
poll 30 pane_dead console || { echo "the test did not end" >&2; tm capture-pane -p -t console >&2; exit 1; }
if ! grep -q '<testsuites tests="[1-9][0-9]*" failures="0" disabled="[0-9]*" errors="0"' "$dir/result.xml" ||
   grep -q '<skipped' "$dir/result.xml"; then
  tm capture-pane -p -t console >&2
  cat "$dir/result.xml" >&2
  exit 1
fi
