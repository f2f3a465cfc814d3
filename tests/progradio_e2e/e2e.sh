#!/usr/bin/env bash
# End-to-end runs of progradio in a real terminal (tmux) against radiosim on a
# pseudo-terminal. Usage: e2e.sh CASE BUILD_DIR EXAMPLES_DIR
set -euo pipefail
case_name=$1
build=$2
examples=$3
. "$(dirname "$0")/../support/e2e.sh"
progradio=$(e2e_program progradio)
imagecheck=$build/tools/imagecheck/imagecheck

export XDG_STATE_HOME=$work/state  # the programming log of these runs stays with them

# run_progradio [ENV=VALUE...] [OPTION...] FILE: progradio in an 80x25 tmux window; its exit
# status lands in status, its process id in pid.
run_progradio() {
  local envs=() args=()
  while [ $# -gt 0 ] && [[ $1 == *=* && $1 != -* ]]; do envs+=("$1"); shift; done
  for a in "$@"; do args+=("'$a'"); done
  start_session rvx \
    "sh -c 'echo \$\$ > $work/pid; exec env TERM=${E2E_TERM:-xterm-256color} RVX_COM1=$(cat "$work/link") ${envs[*]} $progradio ${args[*]}'; echo \$? > '$work/status'"
}

# batch [ENV=VALUE...] [OPTION...]: progradio without a terminal; status, out and err files.
batch() {
  local envs=()
  while [ $# -gt 0 ] && [[ $1 == *=* && $1 != -* ]]; do envs+=("$1"); shift; done
  status=0
  env RVX_COM1="$(cat "$work/link")" "${envs[@]}" "$progradio" "$@" </dev/null \
    >"$work/out" 2>"$work/err" || status=$?
}

# wait_line TEXT [SECONDS]: until the terminal shows TEXT once the screen has closed; a
# line longer than the terminal is read joined again.
joined_shows() { tm capture-pane -p -J -S -100 -t rvx 2>/dev/null | grep -F -- "$1" >/dev/null; }
wait_line() { poll "${2:-5}" joined_shows "$1" || fail "terminal never showed: $1"; }

stamped() { grep -q . <(od -An -c -j 7938 -N 1 "$1" | tr -d ' \\0'); }

per=$work/radio.per
cp "$examples/system-800.per" "$per"
cp "$per" "$work/original.per"

case "$case_name" in
  clean)
    start_sim --band Z --type system
    run_progradio "$per"
    wait_for "Writing radio personality"
    wait_for "of 64 blocks"
    wait_exit 60
    [ "$status" = 0 ] || fail "exit status $status"
    stamped "$per" || fail "file not stamped"
    # The screen is gone; one line says what was done.
    wait_line "progradio: $per programmed on $(cat "$work/link"): radio 03" 5
    "$imagecheck" "$per" "$work/mem.bin" "$work/before.bin" || fail "radio memory is not the image"
    cmp -s "$per" "$work/original.per" && fail "file unchanged"
    ;;
  no-wake)
    start_sim --band Z --type system --fault no-wake
    run_progradio "$per"
    wait_for "Beginning radio handshake sequence."
    wait_for "Error - Check Connections. Recycle power on radio." 20
    keys Enter
    wait_exit 10
    cmp -s "$per" "$work/original.per" || fail "file changed"
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed"
    ;;
  corrupt)
    start_sim --band Z --type system --fault corrupt-write=768
    run_progradio "$per"
    wait_for "Verify failed at 0300h" 60
    keys Enter
    wait_exit 10
    [ "$status" = 1 ] || fail "exit status $status after a failed verify"
    wait_line "not programmed: Verify failed at 0300h" 5
    cmp -s "$per" "$work/original.per" || fail "file changed after a failed verify"
    ;;
  types-no)
    start_sim --band Z --type scan
    run_progradio "$per"
    wait_for "Radio types do not match.  Overwrite? ( Y or N )"
    keys x; keys n
    wait_exit 10
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed after N"
    cmp -s "$per" "$work/original.per" || fail "file changed after N"
    ;;
  types-ctrl-c)
    start_sim --band Z --type scan
    run_progradio "$per"
    wait_for "Radio types do not match.  Overwrite? ( Y or N )"
    keys C-c
    wait_exit 10  # no message waits after a stop
    wait_line "not programmed: Stopped by Ctrl+C before writing." 5
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed after Ctrl+C"
    cmp -s "$per" "$work/original.per" || fail "file changed after Ctrl+C"
    logged G9 || fail "no G9 after Ctrl+C"
    ;;
  ctrl-c-carries-over)
    # Ctrl+C at a box that waits for a key: the band question that would follow is not
    # asked, and nothing is written.
    start_sim --band H --type system --tracking incomplete
    run_progradio "$per"
    wait_for "Tracking Data may be in error"
    keys C-c
    wait_exit 10  # no message waits after a stop
    wait_line "not programmed: Stopped by Ctrl+C before writing." 5
    joined_shows "Frequency ranges" && fail "the band question was asked after Ctrl+C"
    [ "$status" = 1 ] || fail "exit status $status"
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed after Ctrl+C"
    logged G9 || fail "no G9 after Ctrl+C"
    ;;
  interrupt)
    start_sim --band Z --type system
    run_progradio "$per"
    wait_for "of 64 blocks"
    keys C-c
    wait_exit 20  # no message waits after a stop, as after SIGTERM
    wait_line "not programmed: Stopped by Ctrl+C:" 5
    cmp -s "$per" "$work/original.per" || fail "file changed after Ctrl+C"
    logged G9 || fail "no G9 after Ctrl+C"
    ;;
  short)
    head -c 10000 "$work/original.per" > "$per"
    cp "$per" "$work/original.per"
    start_sim --band Z --type system
    run_progradio "$per"
    wait_for "Personality not programmed. Radio left unchanged."
    keys Enter
    wait_exit 10
    [ -s "$work/sim.log" ] && grep -q . "$work/sim.log" && fail "radio was spoken to"
    cmp -s "$per" "$work/original.per" || fail "file changed"
    ;;
  batch)
    # Line mode without a terminal: progress and messages on standard error, the result
    # line on standard output, the questions answered from the command line.
    start_sim --band Z --type system
    batch "$per"
    [ "$status" = 0 ] || fail "line mode exit status $status: $(cat "$work/err")"
    grep -q '^Writing radio personality: 64 of 64 blocks, [0-9]*:[0-9][0-9] gone, 0:00 left$' "$work/err" || fail "no progress lines: $(cat "$work/err")"
    grep -q "^progradio: $per programmed on .*verified" "$work/out" || fail "no result line: $(cat "$work/out")"
    "$imagecheck" "$per" "$work/mem.bin" "$work/before.bin" || fail "radio memory is not the image"
    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
    rm -f "$work/link" "$work/mem.bin" "$work/sim.log"
    cp "$work/original.per" "$per"
    start_sim --band Z --type scan
    batch --batch "$per"
    [ "$status" = 1 ] || fail "a question without --yes gave status $status"
    grep -q 'Radio types do not match.  Overwrite? ( Y or N ) Radio is Scan' "$work/err" || fail "question: $(cat "$work/err")"
    grep -q 'not programmed: Radio types do not match:' "$work/err" || fail "no result line: $(cat "$work/err")"
    cmp -s "$per" "$work/original.per" || fail "file changed without --yes"
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed without --yes"
    batch --batch --yes "$per"
    [ "$status" = 0 ] || fail "--yes gave status $status: $(cat "$work/err")"
    stamped "$per" || fail "not stamped after --yes"
    poll 5 eval '[ "$(grep -c G9 "$work/sim.log")" = 2 ]' || fail "each run must end its session"
    ;;
  port)
    # --port wins over RVX_COM1; a port that cannot be opened names the device and why.
    start_sim --band Z --type system
    run_progradio RVX_COM1=/nonexistent/tty --port "$(cat "$work/link")" "$per"
    wait_exit 60
    [ "$status" = 0 ] || fail "--port: exit status $status"
    stamped "$per" || fail "--port: not stamped"
    tm kill-server 2>/dev/null || true
    cp "$work/original.per" "$per"
    rm -f "$work/status"
    run_progradio --port /nonexistent/tty "$per"
    wait_for "Failed to initialize Comm Port."
    wait_for "/nonexistent/tty: No such device."
    keys Enter
    wait_exit 10
    [ "$status" = 1 ] || fail "exit status $status after a failed open"
    wait_line "not programmed: Failed to initialize Comm Port. /nonexistent/tty: No such device." 5
    cmp -s "$per" "$work/original.per" || fail "file changed"
    # A user who may not open the device is told which group to join, when its members may
    # open it; a device only its owner may open names no group.
    if [ "$(id -u)" = 0 ] && command -v runuser >/dev/null && id nobody >/dev/null 2>&1 &&
       runuser -u nobody -- test -x "$progradio"; then
      chmod 711 "$work"
      mkdir -m 755 "$work/nobody"
      cp "$work/original.per" "$work/nobody/radio.per"
      chown nobody "$work/nobody/radio.per"
      pty=$(cat "$work/link")
      for mode in 660 600; do
        chmod "$mode" "$pty"
        status=0
        runuser -u nobody -- "$progradio" --batch --port "$pty" "$work/nobody/radio.per" \
          </dev/null >"$work/out" 2>"$work/err" || status=$?
        [ "$status" = 1 ] || fail "an unopenable port ($mode) gave status $status"
        grep -q "$pty: Permission denied." "$work/err" || fail "no cause ($mode): $(cat "$work/err")"
        if [ "$mode" = 660 ]; then
          grep -q "belongs to the group $(stat -c %G "$pty"); add yourself to it" "$work/err" ||
            fail "no hint: $(cat "$work/err")"
        elif grep -q "belongs to the group" "$work/err"; then
          fail "a group named for a device only its owner may open: $(cat "$work/err")"
        fi
      done
    fi
    ;;
  own-terminal)
    # The terminal the programs run in is never taken as a radio's port: as /dev/tty, by its
    # own name, as one port of a fleet, and by radioimage. Nothing is sent on it and its
    # settings stay as they were; the fleet's other radio is programmed all the same.
    start_sim --band Z --type system
    cp "$work/mem.bin" "$work/image.img"
    radioimage=$(e2e_program radioimage)
    cat > "$work/own.sh" <<SCRIPT
stty -g > "$work/stty.before"
n=0
for args in "--port /dev/tty" "--port \$(tty)" "--port $(cat "$work/link") --port /dev/tty"; do
  n=\$((n + 1))
  $progradio --batch \$args "$per" 2> "$work/err.\$n"; echo \$? > "$work/status.\$n"
  cp "$work/original.per" "$per"
done
$radioimage write --yes --port /dev/tty "$work/image.img" 2> "$work/err.4"; echo \$? > "$work/status.4"
stty -g > "$work/stty.after"
echo done > "$work/status"
SCRIPT
    start_session rvx "env RVX_COM1=/nonexistent/tty sh '$work/own.sh'"
    wait_exit 60
    cmp -s "$work/stty.before" "$work/stty.after" || fail "the terminal's settings changed"
    for n in 1 2 3 4; do
      [ "$(cat "$work/status.$n")" = 1 ] || fail "run $n: status $(cat "$work/status.$n"): $(cat "$work/err.$n")"
      grep -q "This is the terminal the program runs in, not a radio's port." "$work/err.$n" ||
        fail "run $n: $(cat "$work/err.$n")"
    done
    grep -q "/dev/tty: This is the terminal" "$work/err.1" || fail "the device is not named: $(cat "$work/err.1")"
    grep -q "/dev/pts/[0-9]*: This is the terminal" "$work/err.2" || fail "the device is not named: $(cat "$work/err.2")"
    grep -q "$(cat "$work/link"): .*verified" "$work/err.3" || fail "the fleet's radio: $(cat "$work/err.3")"
    # The scratch directory's random name, shown in the summary, may hold "G1" itself.
    tm capture-pane -p -J -t rvx | sed "s#$work##g" | grep -q 'G[0-9]' &&
      fail "radio commands on the terminal"
    [ "$(grep -c 'G9: session ended' "$work/sim.log")" = 1 ] || fail "the fleet's radio: not one session"
    ;;
  usage)
    echo /nonexistent/tty > "$work/link"
    # Usage errors never start the screen.
    for args in "--hlep $per" "-x $per" "$per extra" "--wake 41 $per" "--ready zz $per"; do
      status=0
      "$progradio" $args >"$work/out" 2>"$work/err" </dev/null || status=$?
      [ "$status" = 2 ] || fail "'$args' gave status $status"
      grep -q "Try 'progradio --help'" "$work/err" || fail "'$args': $(cat "$work/err")"
    done
    status=0
    "$progradio" "$work/missing.per" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" = 2 ] || fail "a missing file gave status $status"
    grep -q "$work/missing.per: Personality does not exist." "$work/err" || fail "$(cat "$work/err")"
    # A terminal the screen cannot use: status 3, and the way out named. (The terminal
    # library keeps a block from the failed set-up to the end; that is not a leak to chase.)
    E2E_TERM=nosuchterm run_progradio ASAN_OPTIONS=detect_leaks=0 "$per"
    wait_exit 10
    [ "$status" = 3 ] || fail "an unusable terminal gave status $status"
    wait_line "progradio: cannot start the screen on this terminal; --batch runs without it"
    cmp -s "$per" "$work/original.per" || fail "file changed"
    ;;
  sigterm)
    start_sim --band Z --type system
    run_progradio "$per"
    wait_for "of 64 blocks"
    kill -TERM "$(cat "$work/pid")"
    wait_exit 20
    [ "$status" = 1 ] || fail "exit status $status after SIGTERM"
    logged G9 || fail "no G9 after SIGTERM"
    wait_line "not programmed: Stopped by SIGTERM:" 5
    cmp -s "$per" "$work/original.per" || fail "file changed after SIGTERM"
    # The same in line mode, where the message goes to standard error.
    tm kill-server 2>/dev/null || true
    : > "$work/sim.log"
    env RVX_COM1="$(cat "$work/link")" "$progradio" --batch "$per" </dev/null \
      >"$work/out" 2>"$work/err" &
    batch_pid=$!
    poll 20 grep -q '^Writing radio personality: 16 of 64 blocks, ' "$work/err" ||
      fail "no progress in line mode: $(cat "$work/err")"
    kill -TERM "$batch_pid"
    status=0
    wait "$batch_pid" || status=$?
    [ "$status" = 1 ] || fail "line mode: exit status $status after SIGTERM"
    grep -q '^Stopped by SIGTERM: [0-9]* of 64 blocks sent. Partial image' "$work/err" ||
      fail "line mode: no stop message: $(cat "$work/err")"
    logged G9 || fail "line mode: no G9 after SIGTERM"
    cmp -s "$per" "$work/original.per" || fail "line mode: file changed after SIGTERM"
    ;;
  other-signals)
    # Every signal whose default would end the program mid-write ends the session first,
    # on the screen and in line mode.
    start_sim --band Z --type system
    for sig in USR1 USR2 ALRM QUIT RTMIN+1; do
      tm_kill; rm -f "$work/status"
      : > "$work/sim.log"
      run_progradio "$per"
      wait_for "of 64 blocks"
      kill -s "$sig" "$(cat "$work/pid")"
      wait_exit 20
      [ "$status" = 1 ] || fail "exit status $status after SIG$sig"
      logged G9 || fail "no G9 after SIG$sig"
      wait_line "not programmed: Stopped by SIG$sig:" 5
      cmp -s "$per" "$work/original.per" || fail "file changed after SIG$sig"
    done
    tm_kill
    for sig in USR1 ALRM; do
      : > "$work/sim.log"
      : > "$work/err"  # the last run's progress is not this one's
      rm -f "$work/out"
      env RVX_COM1="$(cat "$work/link")" "$progradio" --batch "$per" </dev/null \
        >"$work/out" 2>"$work/err" &
      batch_pid=$!
      poll 20 grep -q '^Writing radio personality: 16 of 64 blocks, ' "$work/err" ||
        fail "no progress in line mode: $(cat "$work/err")"
      kill -s "$sig" "$batch_pid"
      status=0
      wait "$batch_pid" || status=$?
      [ "$status" = 1 ] || fail "line mode: exit status $status after SIG$sig"
      grep -q "^Stopped by SIG$sig: [0-9]* of 64 blocks sent" "$work/err" ||
        fail "line mode: no stop message: $(cat "$work/err")"
      # The simulator logs "G9" when it has taken it, which may be after the program ended.
      logged G9 || fail "line mode: no G9 after SIG$sig"
    done
    ;;
  type-ahead)
    # A "y" typed while the radio is being read does not answer the band question the
    # technician has not seen yet; the answer comes from a key pressed while it is shown.
    # The radio answers only the second wake character, so the handshake stays on the
    # screen for a whole character time-out, long enough to be seen on a busy machine.
    start_sim --band H --type system --pace --fault wake-after=1
    run_progradio "$per"
    wait_for "Beginning radio handshake sequence." 10
    keys y
    wait_for "Frequency ranges do not match.  Overwrite? ( Y or N )" 30
    keys n
    wait_exit 10
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed"
    cmp -s "$per" "$work/original.per" || fail "file changed"
    ;;
  sighup)
    # The terminal goes away in the middle of the write: the run still ends the session.
    # The port paced at 1200 bit/s, so that the write lasts (about 5 s) until the terminal
    # is gone, also on a loaded machine.
    start_sim --band Z --type system
    run_progradio RVX_COM_PACE=1 "$per"
    wait_for "of 64 blocks"
    wait_blocks_written 1
    pid=$(cat "$work/pid")
    tm kill-server
    poll 20 eval '! kill -0 '"$pid"' 2>/dev/null' || fail "progradio still running after SIGHUP"
    logged G9 || fail "no G9 after SIGHUP"
    cmp -s "$per" "$work/original.per" || fail "file changed after SIGHUP"
    ;;
  terminal-gone)
    # SIGHUP ignored (nohup) and the terminal closed while a question waits: the program
    # ends without its terminal, and still ends the radio's session on the way out.
    start_sim --band Z --type scan
    start_session rvx \
      "sh -c 'trap \"\" HUP; echo \$\$ > $work/pid; exec env TERM=xterm-256color $progradio --port $(cat "$work/link") $per'"
    wait_for "Radio types do not match.  Overwrite? ( Y or N )"
    pid=$(cat "$work/pid")
    tm kill-server
    poll 20 eval '! kill -0 '"$pid"' 2>/dev/null' || fail "progradio still running without its terminal"
    logged G9 || fail "no G9 after the terminal went"
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed"
    ;;
  read-only-dir)
    # A writable personality in a directory nobody may write to is stamped all the same,
    # and stays the same file (hard links too).
    mkdir "$work/ro"
    cp "$work/original.per" "$work/ro/radio.per"
    ln "$work/ro/radio.per" "$work/ro/link.per"
    chmod 555 "$work/ro"
    start_sim --band Z --type system
    run_progradio "$work/ro/radio.per"
    wait_exit 60
    chmod 755 "$work/ro"
    [ "$status" = 0 ] || fail "exit status $status in a read-only directory"
    stamped "$work/ro/link.per" || fail "hard link not stamped"
    [ "$(ls -A "$work/ro" | wc -l)" = 2 ] || fail "files left in the directory: $(ls -A "$work/ro")"
    if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
      # Root programs a file that another user owns: the owner keeps it.
      cp "$work/original.per" "$per"
      chown nobody "$per"
      chmod 644 "$per"
      tm kill-server 2>/dev/null || true
      rm -f "$work/status"
      run_progradio "$per"
      wait_exit 60
      [ "$status" = 0 ] || fail "exit status $status on another user's file"
      [ "$(stat -c %U "$per")" = nobody ] || fail "owner changed to $(stat -c %U "$per")"
      stamped "$per" || fail "another user's file not stamped"
    fi
    ;;
  wake-bytes)
    # A radio with other wake and ready bytes: the option and the environment set them.
    start_sim --band Z --type system --wake 11 --ready 12
    run_progradio RVX_READY=12 --wake 0x11 "$per"
    wait_exit 60
    [ "$status" = 0 ] || fail "exit status $status with wake 11h / ready 12h"
    stamped "$per" || fail "not stamped"
    ;;
  too-small)
    # At 60x20 the screen cannot be seen: nothing goes to the radio until it can.
    start_sim --band Z --type system
    tm new-session -d -s rvx -x 60 -y 20 \
      "env TERM=xterm-256color RVX_COM1=$(cat "$work/link") '$progradio' '$per'; echo \$? > '$work/status'" \; \
      set-option -g remain-on-exit on >/dev/null
    wait_for "Please enlarge the window."
    keys y n Enter
    deadline=$(($(now_ms) + 1500))
    while (($(now_ms) < deadline)); do
      [ -s "$work/sim.log" ] && fail "the radio was spoken to while the screen was too small"
      sleep 0.05
    done
    tm resize-window -t rvx -x 80 -y 25
    wait_for "of 64 blocks"
    wait_exit 60
    [ "$status" = 0 ] || fail "exit status $status"
    stamped "$per" || fail "file not stamped"
    ;;
  dumb)
    # A terminal without cursor addressing is refused before the radio is touched.
    start_sim --band Z --type system
    start_session rvx \
      "env TERM=dumb RVX_COM1=$(cat "$work/link") '$progradio' '$per'; echo \$? > '$work/status'; sleep 30"
    wait_exit 10
    [ "$status" = 3 ] || fail "exit status $status"
    pane_shows rvx "cannot place the cursor" || fail "no message for TERM=dumb"
    [ -s "$work/sim.log" ] && grep -q . "$work/sim.log" && fail "radio was spoken to"
    cmp -s "$per" "$work/original.per" || fail "file changed"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok ($case_name)"
