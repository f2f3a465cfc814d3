#!/usr/bin/env bash
# A crash signal in the middle of a write: each program still ends every radio's session
# with "G9", gives the terminal back, says for each radio how many blocks it got, and ends
# by the signal's own default action. One row per signal, each on another program or
# form of the run. Usage: e2e.sh SIGNAL BUILD_DIR EXAMPLES_DIR
set -euo pipefail
case_name=$1
build=$2
examples=$3
. "$(dirname "$0")/../support/e2e.sh"
progradio=$(e2e_program progradio)
radioimage=$(e2e_program radioimage)
maint=$(e2e_program maint)

export XDG_STATE_HOME=$work/state
ulimit -c 0  # the default action would write a core; not here

# signal -> how the write runs: batch (progradio --batch), paced (the same on a paced line),
# screen (progradio on the terminal), fleet (two radios, line mode), radioimage (write),
# maint (Calibration's write, on the terminal).
declare -A how=([ABRT]=batch [SEGV]=screen [BUS]=fleet [FPE]=radioimage [ILL]=paced
                [TRAP]=maint [SYS]=batch)
sig=$case_name
form=${how[$sig]:-}
[ -n "$form" ] || fail "no row for SIG$sig"

per=$work/radio.per
cp "$examples/system-800.per" "$per"
cp "$per" "$work/original.per"
e2e_logs=(err r2/sim.log)

# A second radio for the fleet, in work/r2/.
start_second() {
  mkdir -p "$work/r2"
  "$radiosim" --time-scale "$RVX_TIME_SCALE" --memory "$work/r2/mem.bin" --link-file "$work/r2/link" \
    --log "$work/r2/sim.log" --band Z --type system >/dev/null 2>"$work/r2/sim.err" &
  second_pid=$!
  poll 5 test -s "$work/r2/link" || fail "the second radiosim did not start"
}
second_pid=
trap '[ -z "$second_pid" ] || kill "$second_pid" 2>/dev/null || true; cleanup' EXIT

# on_terminal COMMAND: COMMAND in an 80x25 tmux window; its pid in work/pid, its standard
# error in work/err, its exit status in work/status, and the terminal's settings before and
# after it in work/stty.before and work/stty.after.
on_terminal() {
  start_session rvx "stty -g > '$work/stty.before'; sh -c 'echo \$\$ > $work/pid; ulimit -c 0; exec env TERM=xterm-256color XDG_STATE_HOME=$work/state RVX_COM1=$(cat "$work/link") $1 2>$work/err'; echo \$? > '$work/status'; stty -g > '$work/stty.after'"
}

# in_background COMMAND...: the command without a terminal; its pid in pid.
in_background() {
  "$@" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
}

case "$form" in
  batch|paced)
    pace=()
    [ "$form" = paced ] && pace=(--pace)
    start_sim --band Z --type system "${pace[@]}"
    in_background env RVX_COM1="$(cat "$work/link")" RVX_COM_PACE=$([ "$form" = paced ] && echo 1 || echo 0) \
      "$progradio" --batch "$per"
    poll 30 grep -q '16 of 64 blocks' "$work/err" || fail "the write did not start"
    ;;
  fleet)
    start_sim --band Z --type system
    start_second
    in_background "$progradio" --batch --port "$(cat "$work/link")" --port "$(cat "$work/r2/link")" "$per"
    poll 30 grep -q '16 of 64 blocks' "$work/err" || fail "the write did not start"
    ;;
  radioimage)
    start_sim
    cp "$work/mem.bin" "$work/image.img"
    printf '\x01' | dd of="$work/image.img" bs=1 seek=100 conv=notrunc 2>/dev/null
    in_background "$radioimage" write --yes --port "$(cat "$work/link")" "$work/image.img"
    poll 30 grep -q 'writing 16 of 64' "$work/err" || fail "the write did not start"
    ;;
  screen)
    start_sim --band Z --type system
    on_terminal "$progradio $per"
    wait_for "of 64 blocks"
    pid=$(cat "$work/pid")
    ;;
  maint)
    "$build/tests/maint_e2e/programmed_radio" "$examples/system-800.per" "$work/mem.bin" ||
      fail "cannot build the programmed radio"
    start_sim --type system
    on_terminal "$maint"
    wait_for "- AUTHORIZED SERVICE PERSONNEL ONLY -"
    keys F2
    wait_for "is saved, until the channels are put back, in:" 30
    keys Enter
    poll 30 grep -q 'G1: 32 bytes at 0200' "$work/sim.log" || fail "the write did not start"
    pid=$(cat "$work/pid")
    ;;
esac

kill -s "$sig" "$pid"
case "$form" in
  screen|maint)
    wait_exit 20
    cmp -s "$work/stty.before" "$work/stty.after" ||
      fail "terminal not restored: $(cat "$work/stty.before") / $(cat "$work/stty.after")"
    ;;
  *)
    status=0
    wait "$pid" || status=$?
    ;;
esac
# The signal's own default action ends it; in a sanitizer's build its handler, put back
# first, reports the fault and aborts instead.
sanitizer_abort() { [ -n "${ASAN_OPTIONS:-}" ] && [ "$status" = $((128 + $(kill -l ABRT))) ]; }
[ "$status" = $((128 + $(kill -l "$sig"))) ] || sanitizer_abort ||
  fail "exit status $status after SIG$sig, not the signal's"

# Every radio: "G9" after the last block it took, and one line that says how far it got.
logged_last 'G9: session ended' || fail "no G9 after SIG$sig"
grep -q "crashed (SIG$sig) on $(cat "$work/link"): [0-9]* of 64 blocks sent: partial image, write it again before use. \"G9\" sent." \
  "$work/err" || fail "no line for the radio"
if [ "$form" = fleet ]; then
  poll 5 eval "tail -n 1 '$work/r2/sim.log' | grep -qF 'G9: session ended'" || fail "no G9 on the second radio"
  grep -q "crashed (SIGBUS) on $(cat "$work/r2/link"): " "$work/err" || fail "no line for the second radio"
fi
cmp -s "$per" "$work/original.per" || fail "file changed"
echo "ok ($case_name)"
