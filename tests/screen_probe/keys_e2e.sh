#!/usr/bin/env bash
# Terminal keys through the real path: the screen probe runs in tmux under one terminal
# type; raw bytes as that terminal sends them go in with send-keys -H (and tmux's own key
# names where tmux encodes the key), and the PC code the probe reports is checked.
#   keys_e2e.sh PROBE TERM
set -u
probe=$1
term=$2
TMUX_SOCKET="rvx-keys-$$-$RANDOM"
. "$(dirname "$0")/../support/tmux.sh"
failures=0
trap tm_kill EXIT

fail() {
  echo "FAIL [$term]: $*" >&2
  failures=$((failures + 1))
}

tm new-session -d -s keep -x 80 -y 25 "sleep 600"
start_session probe "env TERM=$term LANG=C.UTF-8 LC_ALL=C.UTF-8 $probe"
if ! poll 10 pane_shows probe "Screen probe"; then
  fail "the probe did not draw"
  tm capture-pane -p -t probe >&2
  exit 1
fi

count=0
# last_key: what the probe last reported, "KEY n: code=... pc=... name=...".
last_key() { tm capture-pane -p -t probe | grep -o 'KEY [0-9]*: code=[-0-9]* pc=[0-9 ]*name=[A-Za-z_?]*' | head -n 1; }

# expect_echo TEXT WHAT: the probe reports key number count+1 as TEXT ("code=.. pc=..").
expect_echo() {
  count=$((count + 1))
  if ! poll 5 pane_shows probe "KEY $count: $1 "; then
    fail "$2: expected 'KEY $count: $1', the probe shows '$(last_key)'"
    local seen
    seen=$(last_key | grep -o '^KEY [0-9]*' | grep -o '[0-9]*')
    [ -n "$seen" ] && count=$seen
  fi
}

# bytes "HEX..." EXPECTED: the bytes give the key the probe shows as EXPECTED; "dropped"
# means no key at all (a 'z' sent after the bytes is the next key the probe sees).
bytes() {
  if [ "$2" = dropped ]; then
    tm send-keys -t probe -H $1 7a
    expect_echo "code=122 pc=122" "bytes $1 (dropped)"
  else
    tm send-keys -t probe -H $1
    expect_echo "$2" "bytes $1"
  fi
}

# key TMUX_KEY EXPECTED: the same with tmux's own encoding of a named key.
key() {
  if [ "$2" = dropped ]; then
    tm send-keys -t probe "$1" z
    expect_echo "code=122 pc=122" "key $1 (dropped)"
  else
    tm send-keys -t probe "$1"
    expect_echo "$2" "key $1"
  fi
}

# --- Keys every terminal type sends alike -------------------------------------------------
bytes "1b 4f 50" "code=-70 pc=0 59"              # F1 (application mode)
bytes "1b 5b 32 31 7e" "code=-40 pc=0 68"        # F10
bytes "1b 5b 31 3b 32 50" "code=0 pc=0 84"       # Shift+F1, xterm form
bytes "1b 5b 32 30 3b 32 7e" "code=-30 pc=0 92"  # Shift+F9: window help
bytes "1b 5b 31 35 3b 35 7e" "code=0 pc=0 98"    # Ctrl+F5
bytes "1b 5b 31 3b 35 44" "code=-94 pc=0 115"    # Ctrl+Left
bytes "1b 5b 31 3b 35 43" "code=-92 pc=0 116"    # Ctrl+Right
bytes "1b 5b 31 3b 35 46" "code=0 pc=0 117"      # Ctrl+End
bytes "1b 4f 41" "code=-91 pc=0 72"              # Up (application mode)
bytes "1b 5b 42" "code=-89 pc=0 80"              # Down (normal mode)
bytes "1b 5b 33 7e" "code=-85 pc=0 83"           # Del
bytes "1b 5b 5a" "code=-75 pc=0 15"              # Shift+Tab
# Modified keys the PC does not have: nothing, never another key.
bytes "1b 5b 33 3b 35 7e" dropped   # Ctrl+Del (was F5, F7)
bytes "1b 5b 33 3b 33 7e" dropped   # Alt+Del (was F3)
bytes "1b 5b 31 3b 33 42" dropped   # Alt+Down (was F8)
bytes "1b 5b 31 3b 34 42" dropped   # Alt+Shift+Down (was F9, field help)
bytes "1b 5b 31 3b 36 44" dropped   # Ctrl+Shift+Left (was Shift+F9, window help)
bytes "1b 5b 31 3b 35 41" dropped   # Ctrl+Up
bytes "1b 5b 31 3b 32 42" dropped   # Shift+Down
bytes "1b 5b 32 3b 35 7e" dropped   # Ctrl+Ins
bytes "1b 5b 32 34 3b 32 7e" dropped  # Shift+F12
# Ctrl+Space is 0 then 3, and the key after it is itself.
bytes "00" "code=0 pc=0 3"
bytes "44" "code=68 pc=68"
tm send-keys -t probe -H 00 3b  # two keys, not F1 (0 and scan code 59)
count=$((count + 1))
expect_echo "code=59 pc=59" "the ';' after Ctrl+Space"
# The numeric keypad in application mode gives the PC's characters.
bytes "1b 4f 70" "code=48 pc=48"    # 0
bytes "1b 4f 79" "code=57 pc=57"    # 9
bytes "1b 4f 6b" "code=43 pc=43"    # +
bytes "1b 4f 6d" "code=45 pc=45"    # -
bytes "1b 4f 6a" "code=42 pc=42"    # *
bytes "1b 4f 6f" "code=47 pc=47"    # /
bytes "1b 4f 6e" "code=46 pc=46"    # .
bytes "1b 4f 4d" "code=30 pc=13"    # Enter
# Alt with Enter, Backspace and Esc: nothing.
bytes "1b 0d" dropped
bytes "1b 7f" dropped
bytes "1b 08" dropped
bytes "1b 1b" dropped
# Alt with a letter keeps the PC's Alt scan code.
bytes "1b 78" "code=45 pc=0 45"
# Ctrl+\ is an ordinary key, not the quit signal.
bytes "1c" "code=0 pc=28"
# Esc alone.
bytes "1b" "code=-40 pc=27"

# --- What depends on the terminal type ----------------------------------------------------
case $term in
  linux | vt220)
    # Shift+F1 to Shift+F10 are F11 to F20 there.
    bytes "1b 5b 32 33 7e" "code=0 pc=0 84"
    bytes "1b 5b 33 33 7e" "code=-30 pc=0 92"
    bytes "1b 5b 33 34 7e" "code=0 pc=0 93"
    ;;
  *)
    bytes "1b 5b 32 33 7e" dropped  # F11
    bytes "1b 5b 33 34 7e" dropped
    ;;
esac
case $term in
  linux)
    bytes "1b 5b 5b 41" "code=-70 pc=0 59"  # F1
    bytes "1b 5b 5b 45" "code=-66 pc=0 63"  # F5
    bytes "1b 09" "code=-75 pc=0 15"        # the console's Shift+Tab
    ;;
  *)
    bytes "1b 09" dropped                   # Alt+Tab
    ;;
esac
[ "$term" = vt220 ] && bytes "08" "code=-86 pc=8"  # its Backspace

# --- Keys as tmux itself encodes them (the terminal in the mode the probe set) -----------
if [ "$term" != linux ] && [ "$term" != vt220 ]; then
  # These descriptions switch the keypad to application mode.
  [ "$(tm display-message -p -t probe '#{keypad_flag}')" = 1 ] || fail "keypad not in application mode"
fi
key KP0 "code=48 pc=48"
key KP+ "code=43 pc=43"
key KP- "code=45 pc=45"
key KP* "code=42 pc=42"
key KP/ "code=47 pc=47"
key KP. "code=46 pc=46"
# (outside application mode tmux sends a line feed for keypad Enter, where the console sends
# a carriage return)
[ "$term" != linux ] && [ "$term" != vt220 ] && key KPEnter "code=30 pc=13"
key C-Space "code=0 pc=0 3"
key 'C-\' "code=0 pc=28"
key M-Enter dropped
key M-BSpace dropped
key M-Escape dropped
key C-DC dropped
key M-DC dropped
key M-Down dropped
key M-S-Down dropped
key C-S-Left dropped
key S-F1 "code=0 pc=0 84"
key C-Left "code=-94 pc=0 115"

tm send-keys -t probe q
poll 10 pane_dead probe || fail "q did not end the probe"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for TERM=$term" >&2
  exit 1
fi
echo "terminal key checks passed for TERM=$term"
