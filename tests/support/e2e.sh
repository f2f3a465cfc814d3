# Shared by the end-to-end scripts (source it after setting build): the programs under test
# and the time they run on.
#
# The e2e runs drive the programs built with the faster test clock (build/scaled/), and
# radiosim paced to match, so every pause and time-out of the radio keeps its order and its
# ratio to the others without its real seconds. RVX_TIME_SCALE sets the factor (default
# 10); RVX_TIME_SCALE=1 runs the programs as installed, on real time (the smoke runs).
: "${RVX_TIME_SCALE:=10}"
export RVX_TIME_SCALE

# e2e_program NAME: the path of program NAME for this run.
e2e_program() {
  if [ "$RVX_TIME_SCALE" = 1 ]; then echo "$build/$1/$1"; else echo "$build/scaled/$1"; fi
}

radiosim=$build/sim/radiosim
# The simulator's options for this run's time scale.
sim_time=(--time-scale "$RVX_TIME_SCALE")

. "$(dirname "${BASH_SOURCE[0]}")/tmux.sh"

# logged TEXT / logged_last TEXT: radiosim's log (work/sim.log) holds TEXT / ends with a line
# holding TEXT. A program may end before the simulator has logged the last command it
# took, so both wait a little (5 s) for it instead of reading the log once.
sim_log_has() { grep -qF -- "$1" "$work/sim.log" 2>/dev/null; }
sim_log_ends_with() { tail -n 1 "$work/sim.log" 2>/dev/null | grep -qF -- "$1"; }
logged() { poll 5 sim_log_has "$1"; }
logged_last() { poll 5 sim_log_ends_with "$1"; }
