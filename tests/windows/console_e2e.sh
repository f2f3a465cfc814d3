#!/usr/bin/env bash
# The console screen of the Windows build under Wine, in a real terminal (tmux): the frame
# and glyphs it draws, and the keys it reads, each as the programs get them.
#   console_e2e.sh CONSOLE_PROBE_EXE
set -euo pipefail
probe=$1
# shellcheck source=tests/windows/wine.sh
. "$(dirname "$0")/wine.sh"
wine_scratch
start_session probe "wine '$probe' '$dir/keys'"
poll 20 pane_shows probe "Console probe: keys, Esc ends" || { tm capture-pane -p -t probe; exit 1; }
# The PC's double frame and the bar glyphs 07h and 1Eh, as Unicode.
if ! pane_shows probe "╔══════" || ! pane_shows probe "╚══════" || ! pane_shows probe "•▲"; then
  echo "the frame or the glyphs are missing:" >&2
  tm capture-pane -p -t probe >&2
  exit 1
fi

# Each key as tmux sends it (Wine's console reads Home and End as xterm's CSI H and CSI F),
# and what the probe writes for it.
keys=(
  F1 "key: ext 59"        F10 "key: ext 68"        S-F1 "key: ext 84"
  C-F5 "key: ext 98"      M-F2 "key: ext 105"      Up "key: ext 72"
  Down "key: ext 80"      Left "key: ext 75"       Right "key: ext 77"
  C-Left "key: ext 115"   C-Right "key: ext 116"   PPage "key: ext 73"
  NPage "key: ext 81"     C-PageUp "key: ext 132"  C-PageDown "key: ext 118"
  IC "key: ext 82"        DC "key: ext 83"         BTab "key: ext 15"
  BSpace "key: 8"         Enter "key: 13"          Tab "key: 9"
  M-x "key: ext 45"       a "key: 97"              C-x "key: 24"
)
expected=()
for ((i = 0; i < ${#keys[@]}; i += 2)); do
  tm send-keys -t probe "${keys[i]}"
  expected+=("${keys[i + 1]}")
done
tm send-keys -t probe -l $'\e[H'
expected+=("key: ext 71")
tm send-keys -t probe -l $'\e[F'
expected+=("key: ext 79")
sleep 0.3  # a lone Esc after a sequence must not join it
tm send-keys -t probe Escape
expected+=("key: 27")
# The probe writes what it read as it ends.
poll 20 pane_dead probe || { echo "the probe did not end" >&2; tm capture-pane -p -t probe >&2; exit 1; }
got=$(tr -d '\r' <"$dir/keys" | grep '^key: ')
want=$(printf '%s\n' "${expected[@]}")
if [ "$got" != "$want" ]; then
  echo "keys read differ (expected, got):" >&2
  diff <(echo "$want") <(echo "$got") >&2 || true
  exit 1
fi
tr -d '\r' <"$dir/keys" | grep -qx "size: 80x25" || { echo "the console is not 80x25" >&2; exit 1; }

# Ctrl+C reaches the program's interrupt handler (a stop request, as SIGINT on a terminal)
# and ends the wait for a key with Ctrl+C.
tm_kill
start_session ctrl_c "wine '$probe' '$dir/ctrl_c'"
poll 20 pane_shows ctrl_c "Console probe: keys, Esc ends" || { tm capture-pane -p -t ctrl_c; exit 1; }
tm send-keys -t ctrl_c C-c
poll 20 pane_dead ctrl_c || { echo "Ctrl+C did not end the wait" >&2; tm capture-pane -p -t ctrl_c >&2; exit 1; }
if ! tr -d '\r' <"$dir/ctrl_c" | grep -qx "key: 3" ||
   ! tr -d '\r' <"$dir/ctrl_c" | grep -qx "interrupted: 1"; then
  echo "Ctrl+C was not taken as a stop request:" >&2
  cat "$dir/ctrl_c" >&2
  exit 1
fi
