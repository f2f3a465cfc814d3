#!/usr/bin/env bash
# End-to-end check of the terminal back end: runs the screen probe in tmux under one terminal
# type, presses keys with send-keys and reads glyphs and colours back with capture-pane.
#   probe_e2e.sh PROBE TERM [LOCALE]
# Every wait polls the pane against a deadline; the private tmux server is killed at the end.
set -u
probe=$1
term=$2
locale=${3:-C.UTF-8}
TMUX_SOCKET="rvx-probe-$$-$RANDOM"
. "$(dirname "$0")/../support/tmux.sh"
failures=0

cleanup() { tm_kill; }
trap cleanup EXIT

fail() {
  echo "FAIL [$term]: $*" >&2
  failures=$((failures + 1))
}

# wait_for SESSION TEXT [SECONDS]: true once TEXT shows in the pane.
wait_for() { poll "${3:-10}" pane_shows "$1" "$2"; }

# wait_dead SESSION: true once the pane's command has ended.
wait_dead() { poll 10 pane_dead "$1"; }

# sgr_at BEFORE LINE TEXT: "fg bg bold blink reverse" in effect where TEXT starts in LINE of
# capture-pane -e output; the attributes carry over from the lines BEFORE it.
sgr_at() {
  local text=$3 fg=39 bg=49 bold=0 blink=0 rev=0 part params txt p matching=0
  local IFS=$'\e'
  local parts=($1 $'\x01' $2)
  IFS=' '
  for part in "${parts[@]}"; do
    if [ "$part" = $'\x01' ]; then
      matching=1
      continue
    fi
    txt=$part
    if [[ $part =~ ^\[([0-9\;]*)m(.*)$ ]]; then
      params=${BASH_REMATCH[1]}
      txt=${BASH_REMATCH[2]}
      IFS=';' read -ra ps <<<"${params:-0}"
      IFS=' '
      for p in "${ps[@]}"; do
        case $p in
          0 | '') fg=39 bg=49 bold=0 blink=0 rev=0 ;;
          1) bold=1 ;;
          22) bold=0 ;;
          5) blink=1 ;;
          25) blink=0 ;;
          7) rev=1 ;;
          27) rev=0 ;;
          3[0-9] | 9[0-7]) fg=$p ;;
          4[0-9] | 10[0-7]) bg=$p ;;
        esac
      done
    fi
    if [ $matching = 1 ]; then
      # cells of one attribute share a run of text: look at each two-character label
      for ((i = 0; i < ${#txt}; i += 2)); do
        if [ "${txt:i:2}" = "$text" ]; then
          echo "$fg $bg $bold $blink $rev"
          return
        fi
      done
    fi
  done
  echo "not found"
}

run_env="env TERM=$term LANG=$locale LC_ALL=$locale"

# One session lives for the whole run, so the server does not end (and race a new one)
# each time a test session is killed.
tm new-session -d -s keep -x 80 -y 25 "sleep 600"

# --- Without a terminal the screen refuses cleanly -----------------------------------------
message=$("$probe" </dev/null 2>&1 >/dev/null)
status=$?
if [ "$status" -eq 0 ] || ! grep -q "needs a terminal" <<<"$message"; then
  fail "without a terminal: status $status, message '$message'"
fi

# --- Glyphs, colours and keys -------------------------------------------------------------
start_session probe "$run_env $probe"
if ! wait_for probe "Screen probe"; then
  fail "the probe did not draw"
  tm capture-pane -p -t probe >&2
  exit 1
fi
screen=$(tm capture-pane -p -t probe)
for expected in \
  "0_   ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼" \
  "1_ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼" \
  "7_ p q r s t u v w x y z { | } ~ ⌂" \
  "B_ ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐" \
  "C_ └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧" \
  "D_ ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀" \
  "E_ α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩" \
  "╔══════════"; do
  grep -qF -- "$expected" <<<"$screen" || fail "glyphs: no line with '$expected'"
done

case $term in
  xterm-256color | tmux-256color) scheme="16 x 8 colours" ;;
  screen) scheme="8 x 8 colours, bright through bold" ;;
  vt100) scheme="no colour (monochrome)" ;;
esac
grep -qF "TERM=$term, $scheme, glyphs as UTF-8" <<<"$screen" || fail "terminal description: $(tail -n 1 <<<"$screen")"

# Attribute table: row hi of the table is pane line 3 + hi.
colours=$(tm capture-pane -p -e -t probe)
attr_check() {  # attr_check ATTR_HEX EXPECTED
  local hi=$((16#${1:0:1}))
  local before line got
  before=$(head -n "$((2 + hi))" <<<"$colours" | tr -d '\n')
  line=$(sed -n "$((3 + hi))p" <<<"$colours")
  got=$(sgr_at "$before" "$line" "$1")
  [ "$got" = "$2" ] || fail "attribute $1: got '$got', expected '$2' (fg bg bold blink reverse)"
}
case $term in
  xterm-256color | tmux-256color)  # 16 foregrounds
    attr_check 4F "97 41 0 0 0"
    attr_check 1E "93 44 0 0 0"
    attr_check 07 "37 40 0 0 0"
    attr_check 08 "90 40 0 0 0"
    attr_check 70 "30 47 0 0 0"
    attr_check 02 "32 40 0 0 0"
    attr_check 36 "33 46 0 0 0"
    attr_check F0 "30 47 0 1 0"
    ;;
  screen)  # 8 colours, bright foregrounds through bold
    attr_check 4F "37 41 1 0 0"
    attr_check 1E "33 44 1 0 0"
    attr_check 07 "37 40 0 0 0"
    attr_check 08 "30 40 1 0 0"
    attr_check 70 "30 47 0 0 0"
    attr_check 36 "33 46 0 0 0"
    attr_check F0 "30 47 0 1 0"
    ;;
  vt100)  # no colour: reverse video for any background
    attr_check 4F "39 49 1 0 1"
    attr_check 70 "39 49 0 0 1"
    attr_check 0F "39 49 1 0 0"
    attr_check 07 "39 49 0 0 0"
    ;;
esac

count=0
press() {  # press TMUX_KEY EXPECTED_ECHO
  count=$((count + 1))
  tm send-keys -t probe "$1"
  if ! wait_for probe "KEY $count: $2 " 5; then
    fail "key $1: expected '$2', screen shows: $(tm capture-pane -p -t probe | grep -o 'KEY [0-9]*:.*name=[A-Za-z_?]*')"
    # resynchronise the counter with what the probe has seen
    local seen
    seen=$(tm capture-pane -p -t probe | grep -o 'KEY [0-9]*:' | grep -o '[0-9]*')
    [ -n "$seen" ] && count=$seen
  fi
}
press F1 "code=-70 pc=0 59"
press F2 "code=-69 pc=0 60"
press F3 "code=-68 pc=0 61"
press F4 "code=-67 pc=0 62"
press F5 "code=-66 pc=0 63"
press F6 "code=-65 pc=0 64"
press F7 "code=-64 pc=0 65"
press F8 "code=-63 pc=0 66"
press F9 "code=-37 pc=0 67"
press F10 "code=-40 pc=0 68"
for i in 1 2 3 4 5 6 7 8 10; do press "S-F$i" "code=0 pc=0 $((83 + i))"; done
press S-F9 "code=-30 pc=0 92"
for i in 1 2 3 4 5 6 7 8 9 10; do press "C-F$i" "code=0 pc=0 $((93 + i))"; done
press Left "code=-95 pc=0 75"
press Right "code=-93 pc=0 77"
press Up "code=-91 pc=0 72"
press Down "code=-89 pc=0 80"
press C-Left "code=-94 pc=0 115"
press C-Right "code=-92 pc=0 116"
press Home "code=-82 pc=0 71"
press End "code=-81 pc=0 79"
press C-End "code=0 pc=0 117"
press PPage "code=-79 pc=0 73"
press NPage "code=-78 pc=0 81"
press IC "code=-87 pc=0 82"
press DC "code=-85 pc=0 83"
press Tab "code=-34 pc=9"
press BTab "code=-75 pc=0 15"
press BSpace "code=-86 pc=8"
press C-x "code=-83 pc=24"
press C-o "code=-75 pc=15"
press C-e "code=-38 pc=5"
press C-z "code=0 pc=26"
press Enter "code=30 pc=13"
press Escape "code=-40 pc=27"
press A "code=65 pc=65"
press + "code=43 pc=43"
# Alt keys carry the PC's Alt scan codes, which share entries with characters.
press M-x "code=45 pc=0 45"
press M-o "code=-83 pc=0 24"
press M-] "code=-40 pc=0 27"
press 'M-\' "code=43 pc=0 43"
press M-a "code=0 pc=0 30"
press - "code=45 pc=45"

# The hardware cursor is where the last refresh put it (row 21, column 2 of the probe).
cursor=$(tm display-message -p -t probe '#{cursor_x},#{cursor_y}')
[ "$cursor" = "2,21" ] || fail "cursor at $cursor, expected 2,21"

# beep is the terminal bell.
[ "$(tm display-message -p -t probe '#{window_bell_flag}')" = 0 ] || fail "a bell before any beep"
press b "code=98 pc=98"
deadline=$(($(now_ms) + 5000))
until [ "$(tm display-message -p -t probe '#{window_bell_flag}')" = 1 ]; do
  (($(now_ms) > deadline)) && { fail "beep did not ring the terminal bell"; break; }
  sleep 0.03
done

# A terminal smaller than 80x25 gets a message instead of a cut-off screen, and a key
# typed while the message shows is not taken.
tm resize-window -t probe -x 70 -y 20
wait_for probe "Please enlarge the window." || fail "no message for a 70x20 terminal"
tm send-keys -t probe x
sleep 0.5  # (time for the probe to read the key it must not take)
# The message fits a terminal narrower than it.
tm resize-window -t probe -x 30 -y 10
wait_for probe "30 x 10" || fail "the message does not fit 30x10: $(tm capture-pane -p -t probe | head -n 3)"
pane_shows probe "Please enlarge the window." || fail "the message at 30x10 lost its last line"
tm resize-window -t probe -x 80 -y 25
wait_for probe "Screen probe" || fail "the screen did not come back at 80x25"
poll 10 eval '! pane_shows probe "Please enlarge"' || fail "the message stayed at 80x25"
press y "code=121 pc=121"

# Something else writes over the screen (another program on the terminal, a kernel
# message): Ctrl+L repaints the whole screen and is no key of the program's. After a
# resize the whole screen is drawn again too, whatever the terminal kept of its own.
probe_tty=$(tm display-message -p -t probe '#{pane_tty}')
printf '\033[21;50HSTRAY-TEXT' >"$probe_tty"
wait_for probe "STRAY-TEXT" || fail "could not write over the probe's screen"
tm send-keys -t probe C-l
poll 10 eval '! pane_shows probe "STRAY-TEXT"' || fail "Ctrl+L did not repaint the screen"
pane_shows probe "code=121 pc=121" || fail "Ctrl+L was taken as a key"
printf '\033[21;50HSTRAY-TEXT' >"$probe_tty"
wait_for probe "STRAY-TEXT" || fail "could not write over the probe's screen"
tm resize-window -t probe -x 30 -y 10
wait_for probe "30 x 10" || fail "no message at 30x10"
tm resize-window -t probe -x 80 -y 25
wait_for probe "Screen probe" || fail "the screen did not come back at 80x25"
poll 10 eval '! pane_shows probe "STRAY-TEXT"' || fail "text written over the screen stayed after a resize"
press z "code=122 pc=122"

tm send-keys -t probe q
wait_dead probe || fail "q did not end the probe"
tm kill-session -t probe

# --- The terminal is given back on every way out -------------------------------------------
# sh runs the probe, then reports its status and the terminal modes.
ending() {  # ending NAME PROBE_ARGS KEYS EXPECTED_STATUS
  local name=$1 args=$2 keys=$3 status=$4
  start_session "$name" "sh -c \"trap : INT; $run_env $probe $args; echo probe-status=\\\$?; stty -a | tr -s ' ;\\n' '   '; echo; echo end-of-report; sleep 60\""
  # (a probe that ends at once is past its screen before it can be seen)
  if [ -n "$keys" ]; then
    wait_for "$name" "Screen probe" || { fail "$name: the probe did not draw"; return; }
  fi
  local k
  for k in $keys; do
    case $k in
      SIG*)  # a signal to the probe itself, the shell's child
        local shell_pid probe_pid
        shell_pid=$(tm display-message -p -t "$name" '#{pane_pid}')
        probe_pid=$(cat "/proc/$shell_pid/task/$shell_pid/children" 2>/dev/null)
        [ -n "$probe_pid" ] && kill -s "${k#SIG}" $probe_pid
        ;;
      *) tm send-keys -t "$name" "$k" ;;
    esac
  done
  wait_for "$name" "end-of-report" || { fail "$name: the probe did not end"; tm capture-pane -p -t "$name" >&2; return; }
  local report
  report=$(tm capture-pane -p -J -t "$name")
  grep -qF "probe-status=$status" <<<"$report" || fail "$name: expected status $status: $(grep -o 'probe-status=[0-9]*' <<<"$report")"
  for mode in " icanon " " echo " " isig " " ixon " " icrnl "; do
    grep -qF -- "$mode" <<<" $report " || fail "$name: terminal mode${mode}not restored"
  done
  grep -qF "Screen probe" <<<"$report" && fail "$name: the probe's screen was left on the terminal"
  tm kill-session -t "$name"
}
ending quit "" "q" 0
if [ "$locale" = C ]; then
  # The C locale is switched to C.UTF-8 for the glyphs, and the user is told so once.
  start_session note "sh -c \"$run_env $probe 2>&1; echo end-of-report; sleep 60\""
  wait_for note "Screen probe" || fail "note: the probe did not draw"
  tm send-keys -t note q
  wait_for note "end-of-report" || fail "note: the probe did not end"
  notes=$(tm capture-pane -p -J -t note | grep -c "the locale was C")
  [ "$notes" = 1 ] || fail "the note on the C locale shows $notes times"
  tm kill-session -t note
fi
ending exit-without-stop "--no-stop" "q" 0
ending sigint "" "C-c" 130
ending sigterm "" "SIGTERM" 143
ending crash "--abort" "" 134

# A program that takes Ctrl+C itself keeps running and sees the flag.
start_session catch "$run_env $probe --catch-interrupt"
wait_for catch "Screen probe" || fail "catch: the probe did not draw"
tm send-keys -t catch C-c
# The program's handler took it, and the wait for a key ended with Ctrl+C itself.
wait_for catch "KEY 1: code=0 pc=3 name=none interrupted" || fail "catch: Ctrl+C was not caught"
tm send-keys -t catch x
wait_for catch "KEY 2: code=120 pc=120 name=char interrupted" || fail "catch: the key after Ctrl+C"
tm send-keys -t catch q
wait_dead catch || fail "catch: q did not end the probe"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for TERM=$term" >&2
  exit 1
fi
echo "terminal back end checks passed for TERM=$term"
