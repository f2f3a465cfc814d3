#!/usr/bin/env bash
# End-to-end runs of the Windows programs under Wine against the Linux simulator: the
# simulator's pseudo-terminal becomes a COM port of the Wine prefix (dosdevices/comN), and
# each program talks to it as it would to a COM port on Windows.
#   programs_e2e.sh CASE LINUX_BUILD WINDOWS_PROGRAMS EXAMPLES
# CASE: progradio (programs the radio in line mode; its memory must be the image),
# progradio-console (the same on its screen in a console inside tmux, through COM10, whose
# name only \\.\COM10 reaches), maint (reads the radio in a console inside tmux and
# accepts a channel's new level), radioimage (reads the radio's memory into an image file),
# persedit (the full-screen editor in a console inside tmux changes one channel's name in a
# copy of a sample and saves it; no radio). WINDOWS_PROGRAMS is the folder of the .exe files
# (built on the faster test clock for the radio programs); the simulator, imagecheck, the
# programmed radio and persprint come from LINUX_BUILD. The cases share the stage's one
# Wine server.
set -euo pipefail
case_name=$1
build=$2
programs=$3
examples=$4
# shellcheck source=tests/windows/wine.sh
. "$(dirname "$0")/wine.sh"
[ -x "$build/sim/radiosim" ] || { echo "no simulator in $build (build the Linux tree first)" >&2; exit 77; }
. "$(dirname "$0")/../support/e2e.sh"

# Each case its own COM port (com_e2e.sh has COM5), so that they run side by side.
case "$case_name" in
  progradio) com=6 ;;
  progradio-console) com=10 ;;
  maint) com=7 ;;
  radioimage) com=8 ;;
  persedit) com=9 ;;  # unused: the editor talks to no radio
  *) echo "unknown case: $case_name" >&2; exit 2 ;;
esac
# A run on the real clock (RVX_TIME_SCALE=1) beside the same case on the faster one.
[ "$RVX_TIME_SCALE" = 1 ] && com=$((com + 10))
port=COM$com
com_link=$WINEPREFIX/dosdevices/com$com
trap 'cleanup; rm -f "$com_link"' EXIT

# start_sim_on_com ARGS...: the simulator started afresh (start_sim), its pseudo-terminal
# given to Wine as the case's COM port.
start_sim_on_com() {
  start_sim "$@"
  ln -sfn "$(cat "$work/link")" "$com_link"
}

# win PROGRAM ARGS...: the Windows program in the scratch directory without a console
# (line mode), its status in status, its standard output and error (CR LF made LF) in out
# and err.
win() {
  local prog=$1; shift
  status=0
  (cd "$work" && wine "$programs/$prog.exe" "$@" </dev/null >"$work/out.raw" 2>"$work/err.raw") ||
    status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
}
e2e_logs=(out err)

case "$case_name" in
  progradio)
    # The whole programming run: wake, checks, write, verify and the stamp in the file.
    cp "$examples/system-800.per" "$work/radio.per"
    cp "$work/radio.per" "$work/original.per"
    start_sim_on_com --band Z --type system
    win progradio --batch --port "$port" radio.per
    [ "$status" = 0 ] || fail "progradio.exe ended with $status"
    grep -q "^progradio: radio.per programmed on $port: radio 03.*verified" "$work/out" ||
      fail "no result line"
    grep -q '^Writing radio personality: 64 of 64 blocks' "$work/err" || fail "no progress lines"
    cmp -s "$work/radio.per" "$work/original.per" && fail "the file was not stamped"
    "$build/tools/imagecheck/imagecheck" "$work/radio.per" "$work/mem.bin" "$work/before.bin" ||
      fail "the radio's memory is not the image"
    # The run's line in the programming log, in %LOCALAPPDATA%\rvx of the prefix's user.
    log=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local/rvx/programming.log)
    grep -qF "$port"$'\t'"03"$'\t'"803ZXP2290"$'\t'"03"$'\t'"Z:${work//\//\\}\\radio.per"$'\t'verified "$log" ||
      fail "no line in the programming log $log: $(tail -n 2 "$log" 2>&1)"
    logged "G9: session ended" || fail "the session was not ended with G9"
    ;;
  progradio-console)
    cp "$examples/system-800.per" "$work/radio.per"
    cp "$work/radio.per" "$work/original.per"
    start_sim_on_com --band Z --type system
    start_session rvx "cd '$work' && wine '$programs/progradio.exe' --port $port radio.per; echo \$? >'$work/status'"
    wait_for "Writing radio personality" 30
    wait_for "of 64 blocks"
    wait_exit 60
    [ "$status" = 0 ] || fail "progradio.exe ended with $status"
    # The screen is gone; one line says what was done.
    poll 5 eval 'tm capture-pane -p -J -S -100 -t rvx | grep -q "^progradio: radio.per programmed on $port: radio 03"' ||
      fail "no result line after the screen"
    cmp -s "$work/radio.per" "$work/original.per" && fail "the file was not stamped"
    "$build/tools/imagecheck/imagecheck" "$work/radio.per" "$work/mem.bin" "$work/before.bin" ||
      fail "the radio's memory is not the image"
    ;;
  maint)
    # A radio programmed from the System UHF sample (channels 1 and 2 on high power): the
    # readout, one step more power on channel 1, accepted with F1, back out with Esc.
    sim_prepare() { "$build/tests/maint_e2e/programmed_radio" "$examples/system-uhf.per" "$work/mem.bin"; }
    start_sim_on_com --type system --band U
    start_session rvx "cd '$work' && wine '$programs/maint.exe' --port $port 2>'$work/err'; echo \$? >'$work/status'"
    wait_for "W A R N I N G" 30
    wait_for "$port" 5  # the device the warning screen names
    keys F1
    wait_for "Chan: 1" 30
    wait_sessions 1
    keys +
    keys F1
    wait_sessions 2
    keys Escape
    wait_for "W A R N I N G"
    keys Escape
    wait_exit
    [ "$status" = 0 ] || fail "maint.exe ended with $status"
    # Channel 1's high-power byte, its mark and the block's checksum, and nothing else.
    changed=$(cmp -l "$work/before.bin" "$work/mem.bin" | awk '{printf "%d ", $1 - 1}' || true)
    [ "$changed" = "57 62 63 " ] || fail "changed bytes: $changed"
    before=$(od -An -tu1 -j 62 -N 1 "$work/before.bin" | tr -d ' ')
    after=$(od -An -tu1 -j 62 -N 1 "$work/mem.bin" | tr -d ' ')
    [ "$after" = $((before + 1)) ] || fail "high power $before became $after"
    ;;
  radioimage)
    start_sim_on_com --band H --type scan
    win radioimage read --port "$port" first.img
    [ "$status" = 0 ] || fail "radioimage.exe ended with $status"
    cmp -s "$work/first.img" "$work/mem.bin" || fail "the image is not the radio's memory"
    grep -q 'Band:              H' "$work/out" || fail "the read did not say the band"
    logged "G9: session ended" || fail "the session was not ended with G9"
    ;;
  persedit)
    # Channel 2's name typed over in its form, saved with F2: the Linux persprint shows
    # that change and no other, and nothing is left beside the file.
    cp "$examples/system-uhf.per" "$work/radio.per"
    cp "$work/radio.per" "$work/before.per"
    start_session rvx "cd '$work' && wine '$programs/persedit.exe' edit radio.per 2>'$work/err'; echo \$? >'$work/status'"
    wait_for "Mode 1 of 4    Channels 1-10 of 12" 30
    keys Down Enter
    wait_for "Channel 2 of mode 1"
    keys C-x Y A R D Tab
    wait_for "Name    : YARD"
    keys Escape
    wait_for "    2 YARD      453.27500"
    keys F2
    wait_for "Saved radio.per"
    keys Escape
    wait_exit
    [ "$status" = 0 ] || fail "persedit.exe ended with $status"
    report() { "$build/persprint/persprint" "$work/$1" | grep -v '^Personality' | sed 's/ *$//'; }
    changed=$(diff <(report before.per) <(report radio.per) || true)
    line=' 2 458.27500   103.5  110  N   Y   N   Y   N   N   N   N   Y   N  '
    [ "$changed" = "89c89"$'\n'"< ${line}WORKS 2"$'\n'"---"$'\n'"> ${line}YARD" ] ||
      fail "persprint shows other changes: $changed"
    if compgen -G "$work/*.rvxtmp-*" >/dev/null; then fail "a temporary file was left: $(ls "$work")"; fi
    ;;
esac
