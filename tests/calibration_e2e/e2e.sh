#!/usr/bin/env bash
# End-to-end runs of maint's Calibration and Tracking Data in a real terminal (tmux) against
# radiosim on a pseudo-terminal. Usage: e2e.sh CASE BUILD_DIR EXAMPLES_DIR
set -euo pipefail
case_name=$1
build=$2
examples=$3
. "$(dirname "$0")/../support/e2e.sh"
maint=$(e2e_program maint)

e2e_logs=(maint.err)

# A radio as progradio leaves it after programming the 800 MHz sample, built offline, its
# memory kept as programmed.bin. Later starts of the simulator say --type system, since the
# type sets the identification.
programmed_radio() {
  "$build/tests/maint_e2e/programmed_radio" "$examples/system-800.per" "$work/mem.bin" ||
    fail "cannot build the programmed radio"
  cp "$work/mem.bin" "$work/programmed.bin"
}

# run_maint [ENV...]: maint in an 80x25 tmux window with its own state directory.
run_maint() {
  rm -f "$work/status"
  start_session rvx "env TERM=xterm-256color XDG_STATE_HOME='$work/state' RVX_COM1=$(cat "$work/link") $* '$maint' 2>'$work/maint.err'; echo \$? > '$work/status'"
  wait_for "- AUTHORIZED SERVICE PERSONNEL ONLY -"
}

quit_maint() {
  wait_for "L2-B"
  keys F10
  wait_exit 10
}

byte_at() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }
# radio_holds ADDRESS VALUE: the radio's memory holds VALUE (decimal) there and its
# tracking block sums to zero, as it does once a tracking write is complete.
radio_holds() { [ "$(byte_at "$work/mem.bin" "$1")" = "$2" ] && tracking_sums_to_zero "$work/mem.bin"; }
backups() { ls "$work/state/rvx"/calibration-*.img 2>/dev/null || true; }
unrestored() { ls "$work/state/rvx"/*.unrestored 2>/dev/null || true; }
log_has() { grep -qF -- "$1" "$work/state/rvx/programming.log"; }

# The block checksum of the tracking block: all 32 bytes sum to 0 modulo 256.
tracking_sums_to_zero() {
  local sum=0
  for b in $(od -An -tu1 -j 2016 -N 32 "$1"); do sum=$((sum + b)); done
  [ $((sum % 256)) = 0 ]
}

# Calibration up to its screen: F2, the backup's notice.
start_calibration() {
  keys F2
  wait_for "is saved, until the channels are put back, in:" 30
  keys Enter
}

case "$case_name" in
  calibrate)
    programmed_radio
    start_sim --type system
    run_maint
    start_calibration
    wait_for "RVX CNV Calibration" 30
    wait_for "CAL 01"
    keys 8 0 F1
    poll 10 radio_holds 2021 128 || fail "tracking point not written"
    wait_for "CAL 01"
    keys F10
    wait_for "Exit with restore channels:  Press F1"
    keys F10  # No Exit
    wait_for "CAL 01"
    keys F10
    wait_for "Exit with restore channels:  Press F1"
    keys F1
    quit_maint
    [ "$status" = 0 ] || fail "exit status $status"
    [ "$(backups | wc -l)" = 1 ] || fail "not one backup: $(backups)"
    cmp -s "$(backups)" "$work/programmed.bin" || fail "the backup is not the radio as read"
    [ -z "$(unrestored)" ] || fail "still marked unrestored after the restore"
    cmp -s -n 32 "$work/mem.bin" "$work/programmed.bin" || fail "header not put back: $(cmp -l -n 32 "$work/mem.bin" "$work/programmed.bin")"
    cmp -s -n 8 -i 32 "$work/mem.bin" "$work/programmed.bin" || fail "channel 1's name not put back"
    tracking_sums_to_zero "$work/mem.bin" || fail "tracking checksum"
    log_has "channels restored after calibration	verified" || fail "restore not logged"
    logged G9 || fail "no G9"
    ;;
  calibrate-cancel)
    # Esc on the backup's notice, the last word before the write: nothing written, the
    # session ended, no backup left that a later calibration would ask about.
    programmed_radio
    start_sim --type system
    run_maint
    keys F2
    wait_for "Press enter to go on, Esc to cancel." 30
    keys Escape
    poll 10 eval '! pane_shows rvx "Esc to cancel."' || fail "the notice stayed after Esc"
    poll 10 eval 'tail -n 1 "$work/sim.log" | grep -q G9' || fail "no G9 at the end: $(tail -n 3 "$work/sim.log")"
    quit_maint
    [ "$status" = 0 ] || fail "exit status $status"
    cmp -s "$work/mem.bin" "$work/programmed.bin" || fail "radio changed"
    [ -z "$(backups)" ] || fail "a backup left: $(backups)"
    [ -z "$(unrestored)" ] || fail "a marker left: $(unrestored)"
    ;;
  calibrate-refused)
    # A factory System radio has too few channels in mode 1: the refusal stays inside its
    # box, with a blank column before the right frame.
    start_sim --band U --type system
    run_maint
    keys F2
    wait_for "This radio cannot be calibrated." 30
    line=$(tm capture-pane -p -t rvx | grep -F "Mode 1 needs at least 3 channels for calibration.") ||
      fail "the refusal is not on one line"
    [[ $line == *"calibration. │"* ]] || fail "the refusal runs into the frame: $line"
    keys Enter
    quit_maint
    ;;
  calibrate-no-wake)
    programmed_radio
    start_sim --type system --fault no-wake
    run_maint
    keys F2
    wait_for "Error - Check Connections. Recycle power on radio." 30
    keys Enter
    quit_maint
    cmp -s "$work/mem.bin" "$work/programmed.bin" || fail "radio changed"
    [ -z "$(backups)" ] || fail "a backup without a readout"
    ;;
  calibrate-corrupt)
    programmed_radio
    start_sim --type system --fault corrupt-write=100
    run_maint
    start_calibration
    wait_for "Error in verify." 30
    keys Enter
    wait_for "The calibration write failed: the radio may hold a partly written"
    wait_for "radioimage write FILE"
    keys Enter
    wait_for "L2-B"
    [ -n "$(unrestored)" ] || fail "not marked unrestored"
    cmp -s "$(backups)" "$work/programmed.bin" || fail "the backup is not the radio as read"
    # The next calibration of this radio says so; N writes nothing.
    cp "$work/mem.bin" "$work/after.bin"
    keys F2
    wait_for "An earlier calibration of this radio was never put back" 30
    keys n
    quit_maint
    cmp -s "$work/mem.bin" "$work/after.bin" || fail "written after N"
    [ "$(backups | wc -l)" = 1 ] || fail "a second backup after N"
    ;;
  calibrate-ctrl-c)
    programmed_radio
    start_sim --type system
    # The port paced at 1200 bit/s, so the whole write takes about 40 s.
    run_maint RVX_COM_PACE=1
    start_calibration
    wait_for "Writing personality to radio." 60
    wait_blocks_written 2  # some blocks written
    keys C-c
    wait_exit 30
    [ "$status" = 130 ] || fail "exit status $status"
    grep -qF "partly written" "$work/maint.err" || fail "no word on the radio: $(cat "$work/maint.err")"
    grep -qF "$(backups)" "$work/maint.err" || fail "backup not named: $(cat "$work/maint.err")"
    [ -n "$(unrestored)" ] || fail "not marked unrestored"
    cmp -s "$(backups)" "$work/programmed.bin" || fail "the backup is not the radio as read"
    cmp -s "$work/mem.bin" "$work/programmed.bin" && fail "nothing was written before Ctrl+C"
    logged_last G9 || fail "no G9 at the end: $(tail -n 3 "$work/sim.log")"
    ;;
  calibrate-sigterm)
    programmed_radio
    start_sim --type system
    run_maint RVX_COM_PACE=1
    start_calibration
    wait_for "Writing personality to radio." 60
    wait_blocks_written 2
    shell_pid=$(tm display-message -p -t rvx '#{pane_pid}')
    maint_pid=$(pgrep -P "$shell_pid" -x maint || true)
    [ -n "$maint_pid" ] || fail "maint not found under the pane's shell $shell_pid"
    kill -TERM "$maint_pid"
    wait_exit 30
    [ "$status" = 143 ] || fail "exit status $status"
    grep -qF "$(backups)" "$work/maint.err" || fail "backup not named: $(cat "$work/maint.err")"
    [ -n "$(unrestored)" ] || fail "not marked unrestored"
    cmp -s "$(backups)" "$work/programmed.bin" || fail "the backup is not the radio as read"
    logged_last G9 || fail "no G9 at the end"
    ;;
  tracking)
    start_sim --band V --type system
    cp "$work/mem.bin" "$work/before.bin"
    run_maint
    keys F6
    wait_for "L1-A" 30
    wait_for "Sqlch Op"
    keys A 4 F5
    wait_for "W A R N I N G   * *"
    keys F2
    wait_for "L1-A"
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "written after F2"
    keys F5
    wait_for "W A R N I N G   * *"
    keys F1
    poll 10 radio_holds 2021 164 || fail "point not written, or no checksum"
    wait_for "L1-A"
    keys F10
    wait_for "L0-A"
    keys F10
    wait_exit 10
    [ "$status" = 0 ] || fail "exit status $status"
    log_has "tracking data	verified" || fail "write not logged"
    ;;
  tracking-no-wake)
    start_sim --band V --type system --fault no-wake
    cp "$work/mem.bin" "$work/before.bin"
    run_maint
    keys F6
    wait_for "Error - Check Connections. Recycle power on radio." 30
    keys Enter
    wait_for "L2-B"
    keys F10
    wait_exit 10
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed"
    ;;
  tracking-corrupt)
    start_sim --band Z --type system --fault corrupt-write=2021
    run_maint
    keys F6
    wait_for "Talkaround: (800 band radios only)" 30
    keys A 4 F5
    wait_for "W A R N I N G   * *"
    keys F1
    wait_for "Write Error - Data not updated in radio." 20
    keys Enter
    wait_for "L1-A"
    keys F10
    wait_for "L0-A"
    keys F10
    wait_exit 10
    log_has "tracking data	failed" || fail "failure not logged"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok ($case_name)"
