#!/usr/bin/env bash
# End-to-end runs of radioimage against radiosim on a pseudo-terminal.
# Usage: e2e.sh CASE BUILD_DIR EXAMPLES_DIR
set -euo pipefail
case_name=$1
build=$2
examples=$3
. "$(dirname "$0")/../support/e2e.sh"
radioimage=$(e2e_program radioimage)
progradio=$(e2e_program progradio)

export XDG_STATE_HOME=$work/state
e2e_logs=(out err)  # radioimage's standard output and error

# ri ARGS...: radioimage on the simulator's port; its status lands in $status.
ri() {
  set +e
  "$radioimage" "$1" --port "$(cat "$work/link")" "${@:2}" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  set -e
}

case "$case_name" in
  round-trip)
    start_sim --band Z --type system
    ri read "$work/first.img"
    [ "$status" = 0 ] || fail "read: status $status"
    cmp -s "$work/first.img" "$work/mem.bin" || fail "read image is not the radio's memory"
    grep -q 'Band:              Z' "$work/out" || fail "read did not say the band"

    # Program the radio with progradio in a real terminal.
    cp "$examples/system-800.per" "$work/radio.per"
    start_session rvx "env TERM=xterm-256color RVX_COM1=$(cat "$work/link") '$progradio' '$work/radio.per'; echo \$? > '$work/pstatus'"
    poll 90 test -s "$work/pstatus" || fail "progradio did not end"
    cmp -s "$work/mem.bin" "$work/first.img" && fail "progradio did not change the radio"

    ri verify "$work/first.img"
    [ "$status" = 1 ] || fail "verify of the old image after programming: status $status"
    grep -q 'differs from' "$work/out" || fail "verify did not list differences"

    ri write --yes "$work/first.img"
    [ "$status" = 0 ] || fail "write back: status $status"
    ri verify "$work/first.img"
    [ "$status" = 0 ] || fail "verify after the write back: status $status"
    cmp -s "$work/mem.bin" "$work/first.img" || fail "radio memory is not the first read"
    poll 5 sessions_ended || fail "a session was not ended with G9"
    grep -q $'\tradioimage\t.*first.img\tverified$' "$work/state/rvx/programming.log" ||
      fail "no log line for the write"
    grep -q $'\tprogradio\t.*radio.per\tverified$' "$work/state/rvx/programming.log" ||
      fail "no log line for the programming run"
    "$radioimage" log | grep -q 'verified' || fail "radioimage log does not show it"
    ;;
  trace)
    # --trace writes every byte of the session with its time and step; a file that is no
    # trace is refused before the port opens. progradio's trace of a radio that never wakes
    # is the one the README shows.
    start_sim
    cp "$examples/system-800.per" "$work/radio.per"
    ri read --trace "$work/radio.per" "$work/first.img"
    [ "$status" = 2 ] || fail "a personality taken as the trace: status $status"
    cmp -s "$work/radio.per" "$examples/system-800.per" || fail "the personality was changed"
    grep -q 'radio.per: exists and is not a trace; not replaced' "$work/err" || fail "no refusal: $(cat "$work/err")"
    grep -q 'wake' "$work/sim.log" && fail "the radio was woken for a refused trace"
    ri read --trace "$work/wire.txt" "$work/first.img"
    [ "$status" = 0 ] || fail "read: status $status"
    for want in '^# rvx serial trace: radioimage ' '^# port .* opened ' ' -> wake  .* 05  |.|$' \
                ' <- wake  .* 06  |.|$' ' -> identify  .* 47 32  |G2|$' ' -> read memory ' \
                ' -> end  .* 47 39  |G9|$' ' -- port closed$'; do
      grep -q -- "$want" "$work/wire.txt" || fail "the trace lacks $want: $(cat "$work/wire.txt")"
    done
    [ "$(grep -c ' <- read memory ' "$work/wire.txt")" -ge 64 ] || fail "the memory is not in the trace"

    start_sim --fault no-wake
    set +e
    "$progradio" --batch --trace "$work/no-wake.txt" --port "$(cat "$work/link")" "$work/radio.per" \
      >"$work/out" 2>"$work/err" </dev/null
    status=$?
    set -e
    [ "$status" = 1 ] || fail "progradio on a radio that never wakes: status $status"
    [ "$(grep -c ' -> wake ' "$work/no-wake.txt")" = 6 ] || fail "not six wake calls: $(cat "$work/no-wake.txt")"
    grep -Eq '^ +[0-9]+\.[0-9]{2} <- ' "$work/no-wake.txt" && fail "something came back from a radio that never wakes"
    grep -q ' -- Error - Check Connections. Recycle power on radio.' "$work/no-wake.txt" ||
      fail "the trace lacks the message: $(cat "$work/no-wake.txt")"
    ;;
  no-wake)
    start_sim --fault no-wake
    cp "$work/mem.bin" "$work/before.bin"
    ri read "$work/first.img"
    [ "$status" = 1 ] || fail "status $status"
    [ -e "$work/first.img" ] && fail "a file was written"
    grep -q 'Error - Check Connections. Recycle power on radio.' "$work/err" || fail "no wake message"
    ;;
  short-read)
    start_sim --fault stop-read-after=1000
    ri read "$work/first.img"
    [ "$status" = 1 ] || fail "status $status"
    [ -e "$work/first.img" ] && fail "a file was written"
    grep -q 'Read failed. Check Connection.' "$work/err" || fail "no read failure message"
    poll 5 sessions_ended || fail "the session was not ended with G9"
    ;;
  terminal-bar)
    # On a terminal the progress is one bar line; TERM=dumb and a 60x20 window change nothing.
    start_sim
    tm new-session -d -s ri -x 60 -y 20 \
      "env TERM=dumb '$radioimage' read --port $(cat "$work/link") '$work/first.img'; echo \$? > '$work/rstatus'" \; \
      set-option -g remain-on-exit on >/dev/null
    poll 30 test -s "$work/rstatus" || fail "radioimage did not end"
    [ "$(cat "$work/rstatus")" = 0 ] || fail "status $(cat "$work/rstatus")"
    tm capture-pane -p -t ri >"$work/out"
    grep -Eq '^reading +\[#+\]   64 of 64 blocks, [0-9]+:[0-9]{2} gone, 0:00 left$' "$work/out" || fail "no full bar"
    [ "$(grep -c 'reading' "$work/out")" = 1 ] || fail "progress took more than one line"
    cmp -s "$work/first.img" "$work/mem.bin" || fail "read image is not the radio's memory"
    ;;
  sigterm)
    # SIGTERM in the middle of a write: it stops at a block, the session ends with G9.
    start_sim
    cp "$work/mem.bin" "$work/image.img"
    printf '\x01' | dd of="$work/image.img" bs=1 seek=100 conv=notrunc 2>/dev/null
    "$radioimage" write --yes --port "$(cat "$work/link")" "$work/image.img" >"$work/out" 2>"$work/err" &
    ri_pid=$!
    poll 30 grep -q 'writing 16 of 64' "$work/err" || fail "the write did not start"
    kill -TERM "$ri_pid"
    set +e; wait "$ri_pid"; status=$?; set -e
    [ "$status" = 1 ] || fail "status $status"
    grep -Eq 'stopped by SIGTERM after [0-9]+ of 64 blocks' "$work/err" || fail "no stop message"
    blocks=$(grep -c 'G1: 32 bytes' "$work/sim.log" || true)
    [ "$blocks" -lt 64 ] || fail "all $blocks blocks were written after SIGTERM"
    poll 5 sessions_ended || fail "the session was not ended with G9"
    ;;
  other-signals)
    # Every signal whose default would end it mid-write ends the session first. (A job the
    # shell starts in the background ignores SIGQUIT from the start, and keeps ignoring it.)
    start_sim
    cp "$work/mem.bin" "$work/image.img"
    printf '\x01' | dd of="$work/image.img" bs=1 seek=100 conv=notrunc 2>/dev/null
    for sig in USR1 USR2 ALRM RTMIN+1; do
      rm -f "$work/out" "$work/err"  # the last run's progress is not this one's
      "$radioimage" write --yes --port "$(cat "$work/link")" "$work/image.img" >"$work/out" 2>"$work/err" &
      ri_pid=$!
      poll 30 grep -q 'writing 16 of 64' "$work/err" || fail "the write did not start"
      kill -s "$sig" "$ri_pid"
      set +e; wait "$ri_pid"; status=$?; set -e
      [ "$status" = 1 ] || fail "status $status after SIG$sig"
      grep -q "stopped by SIG$sig after" "$work/err" || fail "no stop message after SIG$sig"
      poll 10 sessions_ended || fail "the session was not ended with G9 after SIG$sig"
    done
    ;;
  busy-port)
    # Two programs on one port: while a paced read holds it, a second program is refused at
    # once, names the holder and sends nothing; the first goes on undisturbed.
    start_sim --pace
    RVX_COM_PACE=1 "$radioimage" read --port "$(cat "$work/link")" "$work/first.img" >"$work/out" 2>"$work/err" &
    ri_pid=$!
    poll 30 grep -q 'wake: ready' "$work/sim.log" || fail "the first read did not start"
    set +e
    "$radioimage" read --port "$(cat "$work/link")" "$work/second.img" >"$work/out2" 2>"$work/err2" </dev/null
    second=$?
    set -e
    [ "$second" = 1 ] || fail "the second program: status $second"
    grep -q "$(cat "$work/link") is in use by another program (pid $ri_pid)" "$work/err2" ||
      fail "the second program was not told who holds the port: $(cat "$work/err2")"
    [ -e "$work/second.img" ] && fail "the second program saved a file"
    [ "$(grep -c 'wake: ready' "$work/sim.log")" = 1 ] || fail "the second program woke the radio"
    kill -TERM "$ri_pid"
    set +e; wait "$ri_pid"; set -e
    sessions_ended || fail "the session was not ended with G9"
    ;;
  sighup-read)
    # SIGHUP (the terminal went away) in the middle of a paced read: nothing is saved and
    # the session still ends with G9.
    start_sim --pace
    RVX_COM_PACE=1 "$radioimage" read --port "$(cat "$work/link")" "$work/first.img" >"$work/out" 2>"$work/err" &
    ri_pid=$!
    poll 30 grep -q 'reading 16 of 64' "$work/err" || fail "the read did not start"
    kill -HUP "$ri_pid"
    set +e; wait "$ri_pid"; status=$?; set -e
    [ "$status" = 1 ] || fail "status $status"
    grep -q 'nothing saved: stopped by SIGHUP' "$work/err" || fail "no stop message"
    ls "$work" | grep -q 'first.img' && fail "a file was left behind"
    poll 10 sessions_ended || fail "the session was not ended with G9"
    ;;
  wake-bytes)
    # A radio with other wake and ready bytes is read with --wake/--ready; a byte that
    # cannot serve is a usage error before the port is opened.
    start_sim --wake 1B --ready 1C
    ri read "$work/first.img" --wake 1B --ready 1C
    [ "$status" = 0 ] || fail "read with --wake/--ready: status $status"
    cmp -s "$work/first.img" "$work/mem.bin" || fail "read image is not the radio's memory"
    ri verify "$work/first.img" --wake 47
    [ "$status" = 2 ] || fail "--wake 47 (G): status $status"
    grep -q -- '--wake' "$work/err" || fail "no message naming --wake"
    ri verify "$work/first.img" --ready ""  # given but empty: not the default
    [ "$status" = 2 ] || fail "--ready '': status $status"
    grep -q -- '--ready needs a hexadecimal byte' "$work/err" || fail "no message naming --ready"
    ;;
  backup-restore)
    # progradio --backup, stopped in the middle of its write, leaves a partial image and
    # says how to put the backup back; that command puts the radio back as it was.
    start_sim --band Z --type system
    cp "$work/mem.bin" "$work/original.bin"
    cp "$examples/system-800.per" "$work/radio.per"
    RVX_COM1=$(cat "$work/link") "$progradio" --batch --backup "$work/before.img" "$work/radio.per" \
      >"$work/out" 2>"$work/err" &
    pg_pid=$!
    poll 30 grep -q 'Writing radio personality: 16 of 64' "$work/err" || fail "the write did not start"
    kill -TERM "$pg_pid"
    set +e; wait "$pg_pid"; status=$?; set -e
    [ "$status" = 1 ] || fail "progradio status $status"
    cmp -s "$work/before.img" "$work/original.bin" || fail "the backup is not the radio as it was"
    cmp -s "$work/mem.bin" "$work/original.bin" && fail "nothing was written before the stop"
    hint=$(grep -o 'to put it back: radioimage write .*' "$work/err") || fail "no restore hint"
    # The hint's command, as the user would type it.
    read -r -a words <<<"${hint#to put it back: }"
    set +e; "$radioimage" "${words[@]:1}" --yes >"$work/out" 2>"$work/err" </dev/null; status=$?; set -e
    [ "$status" = 0 ] || fail "restore: status $status"
    cmp -s "$work/mem.bin" "$work/original.bin" || fail "the radio is not back as it was"
    grep -q $'\tprogradio\t.*\tpartly written: [0-9]* of 64 blocks; Stopped by SIGTERM.*backup' "$work/state/rvx/programming.log" ||
      fail "no log line for the stopped run"
    ;;
  clone)
    # A radio read straight into the personality that programs it; programmed back, the
    # clone gives the radio the memory it had. Files in the way stop it before the radio
    # is woken.
    start_sim --band Z --type system
    cp "$examples/system-800.per" "$work/radio.per"
    RVX_COM1=$(cat "$work/link") "$progradio" --batch "$work/radio.per" >"$work/out" 2>"$work/err" </dev/null ||
      fail "progradio: $(cat "$work/err")"
    cp "$work/mem.bin" "$work/programmed.bin"
    : >"$work/taken.per"
    ri read --personality "$work/taken.per" "$work/radio.img"
    [ "$status" = 1 ] || fail "an existing personality: status $status"
    grep -q 'taken.per: exists already; give --force to replace it' "$work/err" || fail "no refusal: $(cat "$work/err")"
    [ -e "$work/radio.img" ] && fail "an image was saved for a refused read"
    ri read --personality "$work/clone.per" "$work/radio.img"
    [ "$status" = 0 ] || fail "read --personality: status $status: $(cat "$work/err")"
    cmp -s "$work/radio.img" "$work/programmed.bin" || fail "the image is not the radio's memory"
    [ "$(stat -c %s "$work/clone.per")" = 10246 ] || fail "the personality is not a whole record"
    grep -q '^Personality:       .*clone.per$' "$work/out" || fail "no result line: $(cat "$work/out")"
    grep -q 'Reading radio' "$work/err" || fail "no progress: $(cat "$work/err")"
    grep -q 'not in the radio, left empty: serial, radio text lines 1-8' "$work/err" ||
      fail "the missing fields are not said: $(cat "$work/err")"
    RVX_COM1=$(cat "$work/link") "$progradio" --batch "$work/clone.per" >"$work/out" 2>"$work/err" </dev/null ||
      fail "progradio of the clone: $(cat "$work/err")"
    # The date of programming aside (bytes 8-10; this layout's header has no checksum).
    undated() { head -c 8 "$1"; tail -c +12 "$1"; }
    cmp -s <(undated "$work/mem.bin") <(undated "$work/programmed.bin") || fail "the clone programs another memory"
    poll 5 sessions_ended || fail "a session was not ended with G9"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok ($case_name)"
