#!/usr/bin/env bash
# progradio programming a fleet in a real terminal (tmux): three radiosims, each on its
# own pseudo-terminal, one of them never waking. Usage: e2e.sh CASE BUILD_DIR EXAMPLES_DIR
set -euo pipefail
case_name=$1
build=$2
examples=$3
. "$(dirname "$0")/../support/e2e.sh"
progradio=$(e2e_program progradio)
imagecheck=$build/tools/imagecheck/imagecheck

export XDG_STATE_HOME=$work/state  # the programming log of this run stays with it

# The fleet's radios: radio N in work/rN/ (its memory, log and the path of its terminal).
fleet_pids=()
stop_fleet() {
  local p
  for p in "${fleet_pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  fleet_pids=()
}
trap 'stop_fleet; cleanup' EXIT

# start_radio N ARGS...: radio N paced at the line's rate, so the screen can be read while
# it is written.
start_radio() {
  local n=$1 dir=$work/r$1
  shift
  mkdir -p "$dir"
  "$radiosim" --time-scale "$RVX_TIME_SCALE" --pace --memory "$dir/mem.bin" --link-file "$dir/link" \
    --log "$dir/sim.log" "$@" >/dev/null 2>"$dir/sim.err" &
  fleet_pids+=($!)
  poll 5 test -s "$dir/link" || fail "radiosim $n did not start: $(cat "$dir/sim.err")"
  cp "$dir/mem.bin" "$dir/before.bin"
  e2e_logs+=("r$n/sim.log")
}
port() { cat "$work/r$1/link"; }
ended_sessions() { grep -c 'G9: session ended' "$work/r$1/sim.log" 2>/dev/null || true; }

joined_shows() { tm capture-pane -p -J -S -100 -t rvx 2>/dev/null | grep -F -- "$1" >/dev/null; }
wait_line() { poll "${2:-5}" joined_shows "$1" || fail "terminal never showed: $1"; }

per=$work/fleet.per
cp "$examples/system-800.per" "$per"
cp "$per" "$work/original.per"

case "$case_name" in
  three-radios)
    start_radio 1 --band Z --type system
    start_radio 2 --band Z --type system --fault no-wake
    start_radio 3 --band Z --type system --id 04
    start_session rvx \
      "sh -c 'exec env TERM=xterm-256color RVX_COM_PACE=1 $progradio --ports $(port 1),$(port 2),$(port 3) $per'; echo \$? > '$work/status'"
    wait_for "Programming 3 radios from"
    wait_for "Ctrl+C stops every radio at its next block."
    # One row per port, each with its own phase: the two sound radios are written while
    # the third is still woken in vain.
    poll 30 pane_shows rvx "$(port 1)" || fail "no row for radio 1"
    wait_for "write " 30
    wait_for "Error - Check Connect" 30
    wait_exit 60
    [ "$status" = 1 ] || fail "exit status $status with a radio that never woke"
    # The summary on the terminal once the screen is gone: a row per port.
    wait_line "PORT "
    wait_line "$(port 1) "
    joined_shows "$(port 2)" || fail "no summary row for radio 2"
    wait_line "not written; Error - Check Connections. Recycle power on radio."
    wait_line "software revision 03 of $(port 1); 2 of 3 radios verified."
    wait_line "different software revisions (03, 04)"
    "$imagecheck" "$per" "$work/r1/mem.bin" "$work/r1/before.bin" || fail "radio 1 is not the image"
    cmp -s "$work/r2/mem.bin" "$work/r2/before.bin" || fail "radio 2 changed"
    cmp -s "$work/r3/mem.bin" "$work/r3/before.bin" && fail "radio 3 unchanged"
    for n in 1 3; do
      [ "$(ended_sessions $n)" = 1 ] || fail "radio $n: its session was not ended once with G9"
    done
    [ "$(grep -c 'progradio' "$work/state/rvx/programming.log")" = 3 ] || fail "not one log line per radio"
    ;;
  terminal-size)
    # The screen takes the terminal's size, waits on one too small, and keeps each result
    # whole at word ends.
    start_radio 1 --band Z --type system
    start_radio 2 --band Z --type system --fault no-wake
    start_session rvx \
      "sh -c 'exec env TERM=xterm-256color RVX_COM_PACE=1 $progradio --ports $(port 1),$(port 2) $per'; echo \$? > '$work/status'"
    tm resize-window -t rvx -x 120 -y 45
    wait_for "Programming 2 radios from"
    wait_for "not written; Error - Check Connections. Recycle power on radio. No" 30
    screen=$(tm capture-pane -p -t rvx)
    [ "$(wc -l <<<"$screen")" = 45 ] || fail "not 45 rows: $screen"
    grep -q "^│ $(port 2) .*not written; Error - Check Connections\. Recycle power on radio\. No *│$" <<<"$screen" ||
      fail "the failed row is not 120 columns wide: $screen"
    grep -q "^│ \{51\}answer on $(port 2)\. Check that port's cable, or leave the port *│$" <<<"$screen" ||
      fail "the result does not go on below its row at a word end: $screen"
    grep -q "Ctrl+C stops every radio at its next block\. *│$" <<<"$(sed -n 44p <<<"$screen")" ||
      fail "no footer at the foot of the terminal: $screen"
    tm resize-window -t rvx -x 60 -y 20
    wait_for "This screen needs a terminal of at least 80 x 25"
    tm resize-window -t rvx -x 80 -y 25
    # 80 columns: the bar narrows so that the result keeps its room.
    wait_for "Progress    Result" 10
    pane_shows rvx "Connections. Recycle power on radio. │" || fail "the result is not wrapped at 80 columns"
    keys C-c
    wait_exit 30
    [ "$status" = 1 ] || fail "exit status $status after a stop"
    wait_line "; Stopped by Ctrl+C."
    [ "$(ended_sessions 1)" = 1 ] || fail "radio 1: its session was not ended once with G9"
    ;;
  *) fail "unknown case" ;;
esac
echo "ok ($case_name)"
