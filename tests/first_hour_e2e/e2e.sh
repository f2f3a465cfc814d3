#!/usr/bin/env bash
# e2e.sh CASE BUILD_DIR SOURCE_DIR: the demo and the try-without-a-radio example as a new
# user runs them, output redirected to a file (no terminal), each in a scratch TMPDIR so
# that anything they leave behind is seen.
set -euo pipefail
case_name=$1 build=$2 src=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/rvx-first-hour-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL ($case_name): $*" >&2; [ -f "$work/out" ] && tail -n 40 "$work/out" >&2; exit 1; }
mkdir "$work/tmp"
export TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config  # nobody's own settings

case "$case_name" in
  demo-redirected)
    # The last screen of progradio is its result line: a redirected demo shows it too.
    status=0
    "$src/tools/demo" "$build" >"$work/out" 2>&1 </dev/null || status=$?
    [ "$status" = 0 ] || fail "status $status"
    grep -q '^progradio: .*system-800.per programmed on .*, verified, stamped ' "$work/out" ||
      fail "no result line"
    grep -q '^demo: progradio ended with status 0$' "$work/out" || fail "no status line"
    ;;
  try-whole)
    # Run whole: progradio, then the report and the clean-up that a pasted block lost.
    status=0
    RVX_BUILD=$build "$src/examples/try-without-a-radio.sh" >"$work/out" 2>&1 </dev/null || status=$?
    [ "$status" = 0 ] || fail "status $status"
    grep -q '^progradio: system-800.per programmed on .*, verified, stamped ' "$work/out" ||
      fail "no result line"
    grep -q '^Last programmed date:  ' "$work/out" || fail "the report of the stamped file is missing"
    grep -q '^\$ kill ' "$work/out" || fail "the script did not run to its end"
    ;;
  *) fail "unknown case" ;;
esac
# Nothing left: no scratch directory, no simulator.
[ -z "$(ls -A "$work/tmp")" ] || fail "left behind in TMPDIR: $(ls -A "$work/tmp")"
if pgrep -f "$work/tmp" >/dev/null; then fail "a simulator still runs"; fi
echo "ok: $case_name"
