#!/usr/bin/env bash
# persedit edit on a copy of a sample, in a private tmux server.
#   e2e.sh CASE PERSEDIT PERSPRINT SAMPLE
# save     change channel 2's name and receive frequency, F2, leave: persprint shows that
#          change and no other
# unsaved  the same change, then leave without saving: the file is byte-identical
# signal   SIGTERM while a change is unsaved: the file is byte-identical, status 143
# dumb     TERM=dumb: refused with status 3, nothing changed
set -u
case=$1
persedit=$2
persprint=$3
sample=$4
TMUX_SOCKET="rvx-persedit-$$-$RANDOM"
. "$(dirname "$0")/../support/tmux.sh"
work=$(mktemp -d)
trap 'tm_kill; rm -rf "$work"' EXIT

fail() {
  echo "FAIL [$case]: $*" >&2
  tm capture-pane -p -t ed >&2 2>/dev/null
  exit 1
}
keys() { tm send-keys -t ed "$@"; }
wait_for() { poll 10 pane_shows ed "$1" || fail "the screen does not show: $1"; }
status() { cat "$work/status" 2>/dev/null; }
wait_status() { poll 10 test -s "$work/status" || fail "the editor did not end"; }

cp "$sample" "$work/radio.per"
cp "$sample" "$work/before.per"
start() {
  start_session ed "cd '$work' && env TERM=${1:-xterm-256color} '$persedit' edit radio.per 2>'$work/err'; echo \$? >'$work/status'"
}

# Channel 2's form: a new name and receive frequency typed over the old ones.
change_channel_2() {
  wait_for "Mode 1 of 4    Channels 1-10 of 12"
  keys Down Enter
  wait_for "Channel 2 of mode 1"
  keys C-x Y A R D Tab Tab C-x 4 5 3 . 2 1 2 5 Tab
  wait_for "Receive : 453.21250"
  keys Escape
  wait_for "    2 YARD      453.21250"
}

case $case in
  save)
    start
    change_channel_2
    keys F2
    wait_for "Saved radio.per"
    keys Escape
    wait_status
    [ "$(status)" = 0 ] || fail "status $(status), not 0"
    diff <("$persprint" "$work/before.per" | grep -v '^Personality') \
         <("$persprint" "$work/radio.per" | grep -v '^Personality') | sed 's/ *$//' >"$work/diff"
    expected=$'89,90c89,90\n<  2 458.27500   103.5  110  N   Y   N   Y   N   N   N   N   Y   N  WORKS 2\n<    453.27500   103.5\n---\n>  2 458.27500   103.5  110  N   Y   N   Y   N   N   N   N   Y   N  YARD\n>    453.21250   103.5'
    [ "$(cat "$work/diff")" = "$expected" ] || { cat "$work/diff" >&2; fail "persprint shows other changes"; }
    ;;
  unsaved)
    start
    change_channel_2
    keys Escape
    wait_for "The changes are not saved."
    keys F2
    wait_status
    [ "$(status)" = 0 ] || fail "status $(status), not 0"
    cmp "$work/before.per" "$work/radio.per" || fail "the file changed"
    ;;
  signal)
    start
    change_channel_2
    editor=$(pgrep -P "$(tm display-message -p -t ed '#{pane_pid}')" -x persedit)
    [ -n "$editor" ] || fail "no editor process"
    kill -TERM "$editor"
    wait_status
    [ "$(status)" = 143 ] || fail "status $(status), not 143"
    grep -q "stopped by SIGTERM; radio.per is as it was last saved" "$work/err" || fail "no stop message"
    cmp "$work/before.per" "$work/radio.per" || fail "the file changed"
    ls "$work" | grep -q rvxtmp && fail "a temporary file was left"
    ;;
  dumb)
    start dumb
    wait_status
    [ "$(status)" = 3 ] || fail "status $(status), not 3"
    grep -q 'cannot place the cursor' "$work/err" || fail "no message for TERM=dumb"
    cmp "$work/before.per" "$work/radio.per" || fail "the file changed"
    ;;
  *) fail "no such case" ;;
esac
echo "ok [$case]"
