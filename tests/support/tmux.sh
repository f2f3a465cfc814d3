# Shared by the end-to-end tests that run a program in a real terminal: a private tmux
# server (never the user's), and waits that poll the pane against a deadline instead of
# sleeping a fixed time. Source it after setting TMUX_SOCKET, or take the default name.
: "${TMUX_SOCKET:=rvx-e2e-$$-$RANDOM}"

tm() { tmux -u -L "$TMUX_SOCKET" -f /dev/null "$@"; }
# tm_kill: ends the server and waits until it has gone: kill-server returns before it has,
# and a session started meanwhile reaches the dying server ("server exited unexpectedly").
tm_kill() {
  local pid
  pid=$(tm display-message -p '#{pid}' 2>/dev/null) || pid=
  tm kill-server >/dev/null 2>&1 || true
  if [ -n "$pid" ]; then poll 5 process_gone "$pid" || true; fi
}
# process_gone PID: the process has ended (a zombie has closed its socket already).
process_gone() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [ "${stat%% *}" = Z ]
}
# The time in milliseconds, from the shell's own clock: a poll asks it every round, and a
# date process a round costs more processor than the program under test.
now_ms() { echo $((${EPOCHREALTIME/[.,]/} / 1000)); }

# start_session SESSION COMMAND: a detached 80x25 session whose pane stays after COMMAND ends.
start_session() {
  tm new-session -d -s "$1" -x 80 -y 25 "$2" \; set-option -g remain-on-exit on >/dev/null
}

# poll SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
poll() {
  local deadline=$((${EPOCHREALTIME/[.,]/} / 1000 + $1 * 1000))
  shift
  while :; do
    "$@" && return 0
    ((${EPOCHREALTIME/[.,]/} / 1000 > deadline)) && return 1
    sleep 0.03
  done
}

# pane_shows SESSION TEXT: the screen shows TEXT now. (grep reads all of the capture, so the
# test is sound under pipefail.)
pane_shows() { tm capture-pane -p -t "$1" 2>/dev/null | grep -F -- "$2" >/dev/null; }

# pane_dead SESSION: the session's command has ended.
pane_dead() { [ "$(tm display-message -p -t "$1" '#{pane_dead}' 2>/dev/null)" = 1 ]; }
