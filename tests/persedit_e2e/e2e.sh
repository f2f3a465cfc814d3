#!/usr/bin/env bash
# persedit edit in a real terminal (tmux), on a copy of a sample.
#   e2e.sh CASE BUILD EXAMPLES
# save     change channel 2's name and receive frequency, F2, leave: persprint shows that
#          change and no other
# unsaved  the same change, then leave without saving: the file is byte-identical
# signal   SIGTERM while a change is unsaved: the file is byte-identical, status 143
# dumb     TERM=dumb: refused with status 3, nothing changed
# new      edit --new, two channels filled, saved: persedit check passes and progradio
#          programs it into the simulated radio
set -u
case_name=$1
build=$2
examples=$3
. "$(dirname "$0")/../support/e2e.sh"
persedit=$build/persedit/persedit
persprint=$build/persprint/persprint
progradio=$(e2e_program progradio)

cp "$examples/system-uhf.per" "$work/radio.per"
cp "$examples/system-uhf.per" "$work/before.per"
# edit ARGS...: the editor in the tmux session rvx, its exit status into work/status.
edit() {
  start_session rvx "cd '$work' && env TERM=${term:-xterm-256color} '$persedit' edit $* 2>'$work/err'; echo \$? >'$work/status'"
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

case $case_name in
  save)
    edit radio.per
    change_channel_2
    keys F2
    wait_for "Saved radio.per"
    keys Escape
    wait_exit
    [ "$status" = 0 ] || fail "status $status, not 0"
    diff <("$persprint" "$work/before.per" | grep -v '^Personality') \
         <("$persprint" "$work/radio.per" | grep -v '^Personality') | sed 's/ *$//' >"$work/diff"
    expected=$'89,90c89,90\n<  2 458.27500   103.5  110  N   Y   N   Y   N   N   N   N   Y   N  WORKS 2\n<    453.27500   103.5\n---\n>  2 458.27500   103.5  110  N   Y   N   Y   N   N   N   N   Y   N  YARD\n>    453.21250   103.5'
    [ "$(cat "$work/diff")" = "$expected" ] || { cat "$work/diff" >&2; fail "persprint shows other changes"; }
    ;;
  unsaved)
    edit radio.per
    change_channel_2
    keys Escape
    wait_for "The changes are not saved."
    keys F2
    wait_exit
    [ "$status" = 0 ] || fail "status $status, not 0"
    cmp "$work/before.per" "$work/radio.per" || fail "the file changed"
    ;;
  signal)
    edit radio.per
    change_channel_2
    editor=$(pgrep -P "$(tm display-message -p -t rvx '#{pane_pid}')" -x persedit)
    [ -n "$editor" ] || fail "no editor process"
    kill -TERM "$editor"
    wait_exit
    [ "$status" = 143 ] || fail "status $status, not 143"
    grep -q "stopped by SIGTERM; radio.per is as it was last saved" "$work/err" || fail "no stop message"
    cmp "$work/before.per" "$work/radio.per" || fail "the file changed"
    ls "$work" | grep -q rvxtmp && fail "a temporary file was left"
    ;;
  dumb)
    term=dumb edit radio.per
    wait_exit
    [ "$status" = 3 ] || fail "status $status, not 3"
    grep -q 'cannot place the cursor' "$work/err" || fail "no message for TERM=dumb"
    cmp "$work/before.per" "$work/radio.per" || fail "the file changed"
    ;;
  new)
    edit --new --type system --band H --modes 2 --channels 8 fleet.per
    wait_for "Mode 1 of 2    Channels 1-8 of 8"
    # Channel 1: name, receive and transmit frequency; channel 2: a receive frequency.
    keys Enter
    wait_for "Channel 1 of mode 1"
    keys Tab Tab C-x 1 5 5 . 4 7 5 Tab Tab Tab C-x 1 5 5 . 4 7 5 Tab
    wait_for "Transmit: 155.47500"
    keys Home C-x D I S P A T C H Tab
    wait_for "Name    : DISPATCH"
    keys Escape
    wait_for "    1 DISPATCH  155.47500  155.47500"
    keys Down
    keys_taken Enter
    wait_for "Channel 2 of mode 1"
    keys Tab Tab C-x 1 5 1 . 6 2 5 Tab
    wait_for "Receive : 151.62500"
    keys Escape
    wait_for "    2           151.62500"
    keys F2
    wait_for "Saved fleet.per"
    keys Escape
    wait_exit
    [ "$status" = 0 ] || fail "status $status, not 0"
    "$persedit" check "$work/fleet.per" || fail "persedit check refuses the new file"
    start_sim --band H --type system
    "$progradio" --batch --port "$(cat "$work/link")" "$work/fleet.per" >"$work/prog.out" 2>&1 ||
      { cat "$work/prog.out" >&2; fail "progradio did not program the new file"; }
    grep -q "fleet.per programmed on" "$work/prog.out" || fail "no programmed line"
    ;;
  *) fail "no such case" ;;
esac
echo "ok [$case_name]"
