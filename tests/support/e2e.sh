# Shared by the end-to-end scripts that run a program against radiosim. Source it after
# setting case_name, build and examples; it makes the scratch directory work (removed at
# the end with the tmux server and the simulator) and defines what every script needs
# once: the programs under test, fail, start_sim and stop_sim, wait_for, keys, keys_taken,
# wait_exit, sessions_ended and wait_sessions, logged and logged_last, blocks_written and
# wait_blocks_written. A script may set before the first call:
#   e2e_logs=(FILE...)  files of work shown by fail besides the screen and radiosim's log
#   sim_args=(ARG...)   options every start of radiosim gets
#   sim_prepare         a function start_sim calls before radiosim starts (to lay out mem.bin)
#
# The e2e runs drive the programs built with the faster test clock (build/scaled/), and
# radiosim paced to match, so every pause and time-out of the radio keeps its order and its
# ratio to the others without its real seconds. RVX_TIME_SCALE sets the factor (default
# 10); RVX_TIME_SCALE=1 runs the programs as installed, on real time (the smoke runs).
: "${RVX_TIME_SCALE:=10}"
export RVX_TIME_SCALE

. "$(dirname "${BASH_SOURCE[0]}")/tmux.sh"

# e2e_program NAME: the path of program NAME for this run.
e2e_program() {
  if [ "$RVX_TIME_SCALE" = 1 ]; then echo "$build/$1/$1"; else echo "$build/scaled/$1"; fi
}

radiosim=$build/sim/radiosim
e2e_logs=()
sim_args=()
sim_pid=

work=$(mktemp -d "${TMPDIR:-/tmp}/rvx-e2e-$case_name-XXXXXX")
cleanup() {
  tm_kill
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE: ends the case with MESSAGE, the screen, the files of e2e_logs and the end
# of radiosim's log.
fail() {
  echo "FAIL ($case_name): $*" >&2
  echo "--- screen:" >&2; tm capture-pane -p -J -t rvx 2>&1 >&2 || true
  local f
  for f in "${e2e_logs[@]}"; do echo "--- $f:" >&2; cat "$work/$f" >&2 2>/dev/null || true; done
  echo "--- radiosim log:" >&2; tail -n 20 "$work/sim.log" >&2 2>/dev/null || true
  exit 1
}

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}

# start_sim ARGS...: the radio on a fresh pseudo-terminal (its path in work/link), its
# memory in mem.bin, its log in sim.log; before.bin keeps the memory as it was at the start.
# A simulator already running is stopped first.
start_sim() {
  stop_sim
  rm -f "$work/link"
  if declare -F sim_prepare >/dev/null; then sim_prepare; fi
  "$radiosim" --time-scale "$RVX_TIME_SCALE" --memory "$work/mem.bin" --link-file "$work/link" \
    --log "$work/sim.log" "${sim_args[@]}" "$@" >/dev/null 2>"$work/sim.err" &
  sim_pid=$!
  poll 5 test -s "$work/link" || fail "radiosim did not start: $(cat "$work/sim.err")"
  cp "$work/mem.bin" "$work/before.bin"
}

# wait_for TEXT [SECONDS]: until the screen (tmux session rvx) shows TEXT.
wait_for() { poll "${2:-20}" pane_shows rvx "$1" || fail "screen never showed: $1"; }

keys() { tm send-keys -t rvx "$@"; }

# keys_taken KEY...: sends KEYs and waits until the screen shows their effect (it differs
# from before), so that what follows finds them taken.
screen_differs() { [ "$(tm capture-pane -p -t rvx 2>/dev/null)" != "$1" ]; }
keys_taken() {
  local before
  before=$(tm capture-pane -p -t rvx 2>/dev/null)
  keys "$@"
  poll 10 screen_differs "$before" || fail "the screen did not change after: $*"
}

# wait_exit [SECONDS]: until the program in the tmux session has written its exit status to
# work/status; it lands in status.
wait_exit() {
  poll "${1:-30}" test -s "$work/status" || fail "the program did not end"
  status=$(cat "$work/status")
}

# sessions_ended [N]: radiosim has ended at least N sessions with "G9"; without N, every
# session it woke (at least one) has been ended.
sessions_ended() {
  local ends wakes
  ends=$(grep -c 'G9: session ended' "$work/sim.log" 2>/dev/null || true)
  if [ $# -gt 0 ]; then
    [ "${ends:-0}" -ge "$1" ]
  else
    wakes=$(grep -c 'wake: ready' "$work/sim.log" 2>/dev/null || true)
    [ "${wakes:-0}" -gt 0 ] && [ "$wakes" = "$ends" ]
  fi
}
# wait_sessions N [SECONDS]: until radiosim has ended N sessions.
wait_sessions() { poll "${2:-20}" sessions_ended "$1" || fail "radio session $1 never ended"; }

# logged TEXT / logged_last TEXT: radiosim's log holds TEXT / ends with a line holding
# TEXT. A program may end before the simulator has logged the last command it took, so
# both wait a little (5 s) for it instead of reading the log once.
sim_log_has() { grep -qF -- "$1" "$work/sim.log" 2>/dev/null; }
sim_log_ends_with() { tail -n 1 "$work/sim.log" 2>/dev/null | grep -qF -- "$1"; }
logged() { poll 5 sim_log_has "$1"; }
logged_last() { poll 5 sim_log_ends_with "$1"; }

# blocks_written N: radiosim has stored at least N "G1" blocks. wait_blocks_written N
# [SECONDS]: until it has; a stop meant for the middle of a write waits for this, since a
# screen's progress text can come and go between two looks at it.
blocks_written() {
  local n
  n=$(grep -cE 'G1: [0-9]+ bytes at [0-9A-F]{4}$' "$work/sim.log" 2>/dev/null || true)
  [ "${n:-0}" -ge "$1" ]
}
wait_blocks_written() { poll "${2:-20}" blocks_written "$1" || fail "radiosim never stored block $1 of a write"; }
