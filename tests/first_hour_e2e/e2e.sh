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
  settings-file-port)
    # No --port and no RVX_COM1: the device named in the user's rvx.conf is the one used, by
    # radioimage and progradio alike.
    # The programs of the other e2e runs, on the faster test clock (tests/support/e2e.sh).
    scale=${RVX_TIME_SCALE:-10}
    "$build/sim/radiosim" --time-scale "$scale" --new --memory "$work/radio.bin" --band Z --type system \
      --link-file "$work/link" --log "$work/sim.log" >/dev/null &
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 100); do [ -s "$work/link" ] && break; sleep 0.05; done
    mkdir -p "$work/config/rvx"
    printf '# the simulated radio\nport = %s\n' "$(cat "$work/link")" >"$work/config/rvx/rvx.conf"
    unset RVX_COM1 RVX_COM2
    export XDG_STATE_HOME=$work/state
    status=0
    RVX_TIME_SCALE=$scale "$build/scaled/radioimage" read "$work/tmp/before.img" >"$work/out" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "radioimage read: status $status"
    cmp -s "$work/tmp/before.img" "$work/radio.bin" || fail "the image is not the simulator's memory"
    rm "$work/tmp/before.img"
    cp "$src/examples/system-800.per" "$work/unit.per"
    RVX_TIME_SCALE=$scale "$build/scaled/progradio" --batch "$work/unit.per" >"$work/out" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "progradio: status $status"
    grep -q "programmed on $(cat "$work/link"): .*verified" "$work/out" || fail "not programmed there"
    ;;
  *) fail "unknown case" ;;
esac
# Nothing left: no scratch directory, no simulator.
[ -z "$(ls -A "$work/tmp")" ] || fail "left behind in TMPDIR: $(ls -A "$work/tmp")"
if pgrep -f "$work/tmp" >/dev/null; then fail "a simulator still runs"; fi
echo "ok: $case_name"
