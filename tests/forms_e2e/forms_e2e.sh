#!/usr/bin/env bash
# End-to-end run of a small form on the terminal back end: the demo runs in a private tmux
# server, keys go in with send-keys and the screen is read back with capture-pane.
#   forms_e2e.sh DEMO TERM
# Every wait polls the pane against a deadline; the tmux server is killed at the end.
set -u
demo=$1
term=${2:-xterm-256color}
TMUX_SOCKET="rvx-forms-$$-$RANDOM"
. "$(dirname "$0")/../support/tmux.sh"
work=$(mktemp -d)
failures=0

cleanup() {
  tm_kill
  rm -rf "$work"
}
trap cleanup EXIT

pane() { tm capture-pane -p -t demo 2>/dev/null; }
shows() { pane_shows demo "$1"; }
hidden() { ! shows "$1"; }
# The demo has ended. (Its exit status is not always known to tmux when the program ran
# under the leak checker, so the result file tells how it ended.)
ended() { pane_dead demo; }

wait_for() { poll 10 shows "$1"; }
wait_gone() { poll 10 hidden "$1"; }
wait_dead() { poll 10 ended; }
step() {  # step DESCRIPTION COMMAND...: runs the check, reports and counts a failure
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL [$term]: $what" >&2
    echo "---- screen ----" >&2
    pane >&2
    failures=$((failures + 1))
    return 1
  fi
}
keys() { tm send-keys -t demo "$@"; }

mkdir -p "$work/help"
printf 'Help for the name field.\r\nSecond line.\r\n' >"$work/help/NAME.HLP"
printf 'Window help for the demo.\n' >"$work/help/demo.hlp"

tm new-session -d -s demo -x 80 -y 25 \
  "env TERM=$term LANG=C.UTF-8 LC_ALL=C.UTF-8 '$demo' --help-dir '$work/help' '$work/result'" \; \
  set-option -g remain-on-exit on >/dev/null

step "title and first prompt" wait_for "Enter the channel name" &&
  step "title block" wait_for "FORMS DEMONSTRATION" &&
  step "key bar labels" wait_for "Accept" || exit 1

# Typing into an F_UPPER field shows capitals.
keys a b c
step "typed text in upper case" wait_for "Name:   ABC"

# Field help (F9), a refused page key, and back to the form with Esc.
keys F9
step "field help shown" wait_for "Help for the name field." &&
  step "help status line" wait_for "Active: [F10-Back]"
keys PageDown
step "refusal message" wait_for "Cannot page down"
keys Enter
step "refusal box gone" wait_gone "Cannot page down"
keys Escape
step "help gone after Esc" wait_gone "Help for the name field." &&
  step "form prompt back" wait_for "Enter the channel name"

# Window help (Shift+F9) over the full width.
keys S-F9
step "window help shown" wait_for "Window help for the demo."
keys F10
step "window help gone after F10" wait_gone "Window help for the demo."

# Tab moves to the level; a refused value keeps the cursor in the field.
keys Tab
step "level prompt, percent sign literal" wait_for "Enter a level 0 to 100 (100% is full)"
keys 2 5 0 Enter
step "validator message" wait_for "Level is out of range  0-100"
keys Enter
step "message dismissed" wait_gone "Level is out of range"
keys C-x 4 2 Enter
step "toggle prompt" wait_for "Press TAB to toggle, F9 for help"

# Tab flips the toggle without leaving it.
keys Tab
step "toggle flipped" wait_for "Power:  LOW"

# F1 accepts: the handler ends the form and the demo writes what it holds (it writes
# nothing when the form ends any other way).
keys F1
step "demo ended" wait_dead
expected="name=ABC level=42 power=LOW"
got=$(cat "$work/result" 2>/dev/null)
[ "$got" = "$expected" ] || { echo "FAIL [$term]: result '$got', expected '$expected'" >&2; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
  echo "forms e2e [$term]: $failures failure(s)" >&2
  exit 1
fi
echo "forms e2e [$term]: passed"
