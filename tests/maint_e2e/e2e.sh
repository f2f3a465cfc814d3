#!/usr/bin/env bash
# End-to-end runs of maint in a real terminal (tmux) against radiosim on a pseudo-terminal,
# on a radio programmed from the System UHF sample (mode 1: channels 1 and 2 on high power,
# 3 to 12 on low power). Usage: e2e.sh CASE BUILD_DIR EXAMPLES_DIR
set -euo pipefail
case_name=$1
build=$2
examples=$3
. "$(dirname "$0")/../support/e2e.sh"
maint=$(e2e_program maint)
e2e_logs=(err)  # maint's standard error

# Every start of the simulator: the programmed radio, its memory laid out afresh.
sim_args=(--type system --band U)
sim_prepare() { "$build/tests/maint_e2e/programmed_radio" "$examples/system-uhf.per" "$work/mem.bin"; }

# run_maint [WIDTH HEIGHT]: maint in a tmux window; its exit status lands in status, its
# process id in pid, its standard error in err. With BY_OPTION set, the port is given with
# --port and RVX_COM1 names a device that does not exist.
run_maint() {
  local size="-x ${1:-80} -y ${2:-25}"
  local com1 args=
  com1=$(cat "$work/link")
  if [ -n "${BY_OPTION:-}" ]; then args="--port $com1"; com1=/nonexistent/tty; fi
  args="$args ${MAINT_ARGS:-}"
  tm new-session -d -s rvx $size \
    "env TERM=${E2E_TERM:-xterm-256color} XDG_STATE_HOME='$work/state' RVX_COM1=$com1 ${MAINT_ENV:-} sh -c 'echo \$\$ > \"$work/pid\"; exec \"$maint\" $args 2> \"$work/err\"'; echo \$? > '$work/status'" \
    \; set-option -g remain-on-exit on >/dev/null
  poll 10 test -s "$work/pid" || fail "maint did not start"
}

# changed: the addresses (decimal) where the radio's memory differs from before.bin.
changed() { cmp -l "$work/before.bin" "$work/mem.bin" | awk '{printf "%d ", $1 - 1}' || true; }
byte() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }

# Into Reconfiguration, on mode 1 channel 1 once the readout is done.
reconfigure() {
  wait_for "W A R N I N G"
  keys F1
  wait_for "Chan: 1" 30
  wait_sessions 1
}

case "$case_name" in
  options)
    "$maint" --help | grep -q "Exit status" || fail "--help"
    "$maint" --version | grep -q "^maint " || fail "--version"
    set +e
    "$maint" --bogus >/dev/null 2>&1; s=$?
    set -e
    [ "$s" = 2 ] || fail "unknown option gave $s"
    # Each a usage error that says what is wrong with it.
    while IFS='|' read -r says args; do
      set +e
      eval "\"\$maint\" $args" >/dev/null 2>"$work/usage"; s=$?
      set -e
      [ "$s" = 2 ] || fail "maint $args gave $s"
      grep -qF -- "$says" "$work/usage" || fail "maint $args: $(head -n 1 "$work/usage")"
    done <<'CASES'
option needs a value: --port|--port
--wake needs a hexadecimal byte|--wake ''
--ready needs a hexadecimal byte|--ready=
--show-config takes no arguments: extra|--show-config extra
CASES
    ;;
  levels)
    start_sim
    run_maint
    reconfigure
    keys +                       # channel 1, high power
    keys F1
    wait_sessions 2
    keys PageDown PageDown       # channel 3, low power
    wait_for "Chan: 3"
    keys -
    keys F1
    wait_sessions 3
    keys Escape
    wait_for "W A R N I N G"
    keys Escape
    wait_exit
    [ "$status" = 0 ] || fail "exit status $status"
    # Channel 1: its high-power byte, its mark (byte 25) and checksum; channel 3: its
    # low-power byte and checksum, and the low-power mark of block index 2 (byte 1690).
    [ "$(changed)" = "57 62 63 120 127 1690 " ] || fail "changed bytes: $(changed)"
    [ "$(byte "$work/mem.bin" 62)" = $(($(byte "$work/before.bin" 62) + 1)) ] || fail "high power"
    [ "$(byte "$work/mem.bin" 120)" = $(($(byte "$work/before.bin" 120) - 1)) ] || fail "low power"
    [ "$(byte "$work/mem.bin" 1690)" = 4 ] || fail "low-power mark"
    grep -q 'G4: 10 bytes at 0036' "$work/sim.log" || fail "no read-back"
    [ "$(grep -c 'maint' "$work/state/rvx/programming.log")" = 2 ] || fail "programming log"
    ;;
  wake-bytes)
    # A radio with other wake and ready bytes: the option and the environment set them;
    # a byte the commands use is refused before anything starts.
    set +e
    "$maint" --wake 47 >/dev/null 2>"$work/usage"; s=$?
    set -e
    [ "$s" = 2 ] || fail "--wake 47 gave $s"
    grep -q -- "--wake" "$work/usage" || fail "no reason for the refusal"
    start_sim --wake 11 --ready 12
    MAINT_ARGS="--wake 0x11" MAINT_ENV="RVX_READY=12" run_maint
    reconfigure
    keys Escape
    wait_for "W A R N I N G"
    keys Escape
    wait_exit
    [ "$status" = 0 ] || fail "exit status $status"
    ;;
  no-wake)
    start_sim --fault no-wake
    run_maint
    wait_for "W A R N I N G"
    keys F1
    wait_for "Error - Check Connections. Recycle power on radio." 30
    keys Enter
    wait_for "W A R N I N G"
    keys Escape
    wait_exit
    [ "$status" = 0 ] || fail "exit status $status"
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed"
    ;;
  dropped | corrupt)
    if [ "$case_name" = dropped ]; then start_sim --fault drop-write-block=1; else start_sim --fault corrupt-write=62; fi
    BY_OPTION=1 run_maint
    reconfigure
    keys +
    keys F1
    wait_for "Write Error - Data not updated in radio." 30
    keys Enter
    wait_sessions 2
    keys Escape
    wait_for "CAUTION:  The data has not been saved to the"
    keys F2
    wait_for "W A R N I N G"
    keys Escape
    wait_exit
    [ "$status" = 0 ] || fail "exit status $status"
    if [ "$case_name" = dropped ]; then
      cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed: $(changed)"
    fi
    grep -q 'failed: read-back differs' "$work/state/rvx/programming.log" || fail "log"
    ;;
  sigterm-unsaved)
    start_sim
    run_maint
    reconfigure
    keys_taken +
    kill -TERM "$(cat "$work/pid")"
    wait_exit 10
    [ "$status" = 143 ] || fail "exit status $status"
    grep -q "NOT written" "$work/err" || fail "not told: $(cat "$work/err")"
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed"
    tm capture-pane -p -t rvx | grep -q "W A R N I N G" && fail "terminal not restored"
    ;;
  other-signals)
    # SIGUSR1, SIGALRM and the other signals that would end maint are taken as SIGTERM is:
    # the terminal given back, and it says what became of the channel on the screen.
    start_sim
    for sig in USR1 ALRM; do
      tm_kill; rm -f "$work/status" "$work/pid"
      run_maint
      reconfigure
      keys +
      wait_for "Chan: 1"
      kill -s "$sig" "$(cat "$work/pid")"
      wait_exit 10
      grep -q "maint: stopped by SIG$sig" "$work/err" || fail "not told after SIG$sig: $(cat "$work/err")"
      grep -q "NOT written" "$work/err" || fail "not told: $(cat "$work/err")"
      cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed"
      tm capture-pane -p -t rvx | grep -q "W A R N I N G" && fail "terminal not restored"
    done
    # SIGPIPE is ignored, as progradio and radioimage ignore it: a reader that went away
    # never ends a program in the middle of a radio session.
    tm_kill; rm -f "$work/status" "$work/pid"
    run_maint
    wait_for "W A R N I N G"
    kill -s PIPE "$(cat "$work/pid")"
    keys F10
    wait_exit 10
    [ "$status" = 0 ] || fail "exit status $status after SIGPIPE"
    ;;
  letter-stop)
    # Each way of stopping while a level field holds what is not a level: a letter that is
    # no hexadecimal digit (refused at the key), or a number beyond the level's range. maint
    # ends as it does with a level there: the radio session ended, the terminal given back,
    # 128 + the signal's number.
    start_sim
    while read -r line; do
      stop=$(echo "$line" | awk '{print $(NF-1)}')
      code=$(echo "$line" | awk '{print $NF}')
      typed=$(echo "$line" | awk '{NF -= 2; print}')
      tm_kill; rm -f "$work/status" "$work/pid" "$work/err"
      run_maint
      reconfigure
      keys_taken $typed
      case "$stop" in
        C-c) keys C-c ;;
        closed) tm kill-session -t rvx ;;
        *) kill -s "$stop" "$(cat "$work/pid")" ;;
      esac
      if ! poll 10 eval '! kill -0 "$(cat "$work/pid")" 2>/dev/null'; then
        kill -KILL "$(cat "$work/pid")"
        fail "$typed, $stop: maint did not end"
      fi
      if [ "$stop" != closed ]; then
        wait_exit 5
        [ "$status" = "$code" ] || fail "$typed, $stop: exit status $status"
        tm capture-pane -p -t rvx | grep -q "W A R N I N G" && fail "$typed, $stop: terminal not restored"
      fi
      grep -qE "NOT written|No channel was written" "$work/err" ||
        fail "$typed, $stop: not told: $(cat "$work/err")"
      sessions_ended || fail "$typed, $stop: a radio session was left open"
      cmp -s "$work/mem.bin" "$work/before.bin" || fail "$typed, $stop: radio changed"
    done <<'CASES'
Z B C-c 130
Z B TERM 143
Z B HUP 129
Z B closed -
Tab F F TERM 143
Tab F F closed -
CASES
    ;;
  sigterm-writing)
    start_sim --pace
    tm_kill
    tm new-session -d -s rvx -x 80 -y 25 \
      "env TERM=xterm-256color RVX_COM_PACE=1 XDG_STATE_HOME='$work/state' RVX_COM1=$(cat "$work/link") sh -c 'echo \$\$ > \"$work/pid\"; exec \"$maint\" 2> \"$work/err\"'; echo \$? > '$work/status'" \
      \; set-option -g remain-on-exit on >/dev/null
    poll 10 test -s "$work/pid" || fail "maint did not start"
    wait_for "W A R N I N G"
    keys F1
    wait_for "Chan: 1" 90        # a paced readout takes about 40 s
    wait_sessions 1
    keys PageDown PageDown
    wait_for "Chan: 3"
    keys -
    keys F1
    wait_for "Writing data to the radio."
    wait_blocks_written 1  # the box comes before the wake: a stop then writes nothing
    kill -TERM "$(cat "$work/pid")"
    wait_exit 30
    [ "$status" = 143 ] || fail "exit status $status"
    grep -q "was written to the radio" "$work/err" || fail "not told: $(cat "$work/err")"
    [ "$(changed)" = "120 127 1690 " ] || fail "changed bytes: $(changed)"
    logged_last "G9: session ended" || fail "no G9 at the end"
    ;;
  ctrl-c-reading)
    # Ctrl+C in the middle of a paced readout: the radio's answer runs to its end (about
    # 35 s), then the session ends with "G9"; nothing is written.
    start_sim --pace
    tm new-session -d -s rvx -x 80 -y 25 \
      "env TERM=xterm-256color RVX_COM_PACE=1 XDG_STATE_HOME='$work/state' RVX_COM1=$(cat "$work/link") sh -c 'echo \$\$ > \"$work/pid\"; exec \"$maint\" 2> \"$work/err\"'; echo \$? > '$work/status'" \
      \; set-option -g remain-on-exit on >/dev/null
    poll 10 test -s "$work/pid" || fail "maint did not start"
    wait_for "W A R N I N G"
    keys F1
    wait_for "Reading radio personality." 10
    logged "G3: memory read" || fail "the readout did not start"
    keys C-c
    wait_exit 60
    [ "$status" = 130 ] || fail "exit status $status"
    grep -q "No channel was written" "$work/err" || fail "not told: $(cat "$work/err")"
    [ "$(tail -n 2 "$work/sim.log" | head -n 1)" = "radiosim: G3: memory read" ] || fail "G3 cut short"
    logged_last "G9: session ended" || fail "no G9 at the end"
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed"
    ;;
  ctrl-c)
    start_sim
    run_maint
    wait_for "W A R N I N G"
    keys C-c
    wait_exit 10
    [ "$status" = 130 ] || fail "exit status $status"
    grep -q "No channel was written" "$work/err" || fail "not told: $(cat "$work/err")"
    ;;
  small)
    # At 60x20 maint says how large the window must be and takes no keys: the Esc typed then
    # does not end it. Once the window is large enough the warning screen comes up and F1
    # reads the radio, which it could not if that Esc had been kept for later.
    start_sim
    run_maint 60 20
    wait_for "Please enlarge the window."
    keys Escape
    tm resize-window -t rvx -x 80 -y 25
    wait_for "W A R N I N G"
    keys F1
    wait_for "Chan: 1" 30
    wait_sessions 1
    keys Escape
    wait_for "W A R N I N G"
    keys Escape
    wait_exit 10
    [ "$status" = 0 ] || fail "exit status $status"
    ;;
  dumb)
    # A terminal without cursor addressing: maint says why it cannot use it and ends, with
    # its terminal given back; should it show something instead, Esc still ends it.
    start_sim
    E2E_TERM=dumb run_maint
    poll 10 eval 'pane_dead rvx || [ -n "$(tm capture-pane -p -t rvx | tr -d " \n")" ]' ||
      fail "maint neither ended nor showed anything"
    pane_dead rvx || keys Escape
    wait_exit 10
    [ "$status" = 0 ] || [ "$status" = 1 ] || fail "exit status $status"
    grep -q 'terminal type "dumb" cannot place the cursor' "$work/err" ||
      fail "no word on the terminal: $(cat "$work/err")"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok ($case_name)"
