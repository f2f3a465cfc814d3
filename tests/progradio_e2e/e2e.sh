#!/usr/bin/env bash
# End-to-end runs of progradio in a real terminal (tmux) against radiosim on a
# pseudo-terminal. Usage: e2e.sh CASE BUILD_DIR EXAMPLES_DIR
set -euo pipefail
case_name=$1
build=$2
examples=$3
progradio=$build/progradio/progradio
radiosim=$build/sim/radiosim
imagecheck=$build/tools/imagecheck/imagecheck

work=$(mktemp -d "${TMPDIR:-/tmp}/rvx-e2e-XXXXXX")
. "$(dirname "$0")/../support/tmux.sh"
sim_pid=
cleanup() {
  tm_kill
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  echo "--- screen:" >&2; tm capture-pane -p -t rvx 2>/dev/null >&2 || true
  echo "--- radiosim log:" >&2; tail -n 20 "$work/sim.log" >&2 2>/dev/null || true
  exit 1
}

# start_sim ARGS...: a radio on a fresh pseudo-terminal; its memory before programming is
# kept as before.bin.
start_sim() {
  "$radiosim" --memory "$work/mem.bin" --link-file "$work/link" --log "$work/sim.log" "$@" \
    >/dev/null 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 100); do [ -s "$work/link" ] && break; sleep 0.05; done
  [ -s "$work/link" ] || fail "radiosim did not start: $(cat "$work/sim.err")"
  cp "$work/mem.bin" "$work/before.bin"
}

# run_progradio FILE: progradio in an 80x25 tmux window; its exit status lands in status.
run_progradio() {
  start_session rvx \
    "env TERM=${E2E_TERM:-xterm-256color} RVX_COM1=$(cat "$work/link") '$progradio' '$1'; echo \$? > '$work/status'"
}

# wait_for TEXT [SECONDS]: until the screen shows TEXT.
wait_for() { poll "${2:-20}" pane_shows rvx "$1" || fail "screen never showed: $1"; }

keys() { tm send-keys -t rvx "$@"; }

wait_exit() {
  local deadline=$((SECONDS + ${1:-30}))
  while [ $SECONDS -lt $deadline ]; do
    [ -s "$work/status" ] && { status=$(cat "$work/status"); return 0; }
    sleep 0.1
  done
  fail "progradio did not end"
}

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
    [ "$status" = 1 ] || fail "exit status $status"
    stamped "$per" || fail "file not stamped"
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
    wait_for "Stopped by Ctrl+C before writing." 10
    keys Enter
    wait_exit 10
    cmp -s "$work/mem.bin" "$work/before.bin" || fail "radio changed after Ctrl+C"
    cmp -s "$per" "$work/original.per" || fail "file changed after Ctrl+C"
    grep -q 'G9' "$work/sim.log" || fail "no G9 after Ctrl+C"
    ;;
  interrupt)
    start_sim --band Z --type system
    run_progradio "$per"
    wait_for "of 64 blocks"
    keys C-c
    wait_for "Stopped by Ctrl+C" 20
    keys Enter
    wait_exit 10
    cmp -s "$per" "$work/original.per" || fail "file changed after Ctrl+C"
    grep -q 'G9' "$work/sim.log" || fail "no G9 after Ctrl+C"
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
    [ "$status" = 1 ] || fail "exit status $status"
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
