#!/usr/bin/env bash
# The COM device of the Windows build under Wine against the Linux simulator: the
# simulator's pseudo-terminal becomes a COM port of the Wine prefix (dosdevices/comN), and
# com_probe.exe wakes the radio, reads its identification and memory and ends the session;
# then it crashes in a session of its own, which the crash guard ends.
#   com_e2e.sh COM_PROBE_EXE RADIOSIM COM_NUMBER
set -euo pipefail
probe=$1 sim=$2 number=$3
# shellcheck source=tests/windows/wine.sh
. "$(dirname "$0")/wine.sh"
[ -x "$sim" ] || { echo "no simulator at $sim (build the Linux tree first)" >&2; exit 77; }
wine_scratch
"$sim" --new --band H --memory "$dir/memory.bin" --link-file "$dir/link" --log "$dir/sim.log" &
sim_pid=$!
cleanup() {
  kill "$sim_pid" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com$number"
  wine_cleanup
}
trap cleanup EXIT
poll 5 test -s "$dir/link" || { echo "the simulator did not start" >&2; exit 1; }
ln -sfn "$(cat "$dir/link")" "$WINEPREFIX/dosdevices/com$number"
wine_run "$dir/out" "$probe" "COM$number"
[ "$wine_status" -eq 0 ] || { cat "$dir/out"; echo "com_probe ended with $wine_status" >&2; exit 1; }
cat "$dir/out"
expect() {
  grep -qx "$1" "$dir/out" || { echo "expected: $1" >&2; cat "$dir/sim.log" >&2; exit 1; }
}
expect "open: No fault."
expect "ready: yes"
expect "identification: 09"
# The factory radio's first eight bytes, as the simulator's memory file has them.
expect "memory: $(od -An -tx1 -N8 "$dir/memory.bin" | tr -d ' \n' | tr a-f A-F)"
expect "end: No fault."
wait_session_ends "$dir/sim.log" 1 || { echo "the simulator saw no G9" >&2; exit 1; }

# A crash in the middle of a session: the crash guard still ends it with "G9" through the
# COM handle, and says how far the write got.
probe_crash_ends_session "$probe" "COM$number" 2
