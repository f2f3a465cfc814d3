#!/bin/sh
# The COM device of the Windows build under Wine against the Linux simulator: the
# simulator's pseudo-terminal becomes a COM port of the Wine prefix (dosdevices/comN), and
# com_probe.exe wakes the radio, reads its identification and memory and ends the session;
# then it crashes in a session of its own, which the crash guard ends.
#   com_e2e.sh COM_PROBE_EXE RADIOSIM COM_NUMBER
# Runs in the Wine prefix of the environment (WINEPREFIX, made by ./run windows test).
set -eu
probe=$1 sim=$2 number=$3
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/dosdevices" ]; then
  echo "no Wine prefix (WINEPREFIX)" >&2
  exit 77
fi
[ -x "$sim" ] || { echo "no simulator at $sim (build the Linux tree first)" >&2; exit 77; }
dir=$(mktemp -d)
"$sim" --new --band H --memory "$dir/memory.bin" --link-file "$dir/link" --log "$dir/sim.log" &
sim_pid=$!
cleanup() {
  kill "$sim_pid" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com$number"
  rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$dir/link" ] && break; sleep 0.1; done
ln -sfn "$(cat "$dir/link")" "$WINEPREFIX/dosdevices/com$number"
# A Windows program's lines end in CR LF.
status=0
wine "$probe" "COM$number" >"$dir/raw" 2>&1 || status=$?
tr -d '\r' <"$dir/raw" >"$dir/out"
[ "$status" -eq 0 ] || { cat "$dir/out"; echo "com_probe ended with $status" >&2; exit 1; }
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
sleep 0.3
grep -q "G9: session ended" "$dir/sim.log" || { echo "the simulator saw no G9" >&2; exit 1; }

# A crash in the middle of a session: the crash guard still ends it with "G9" through the
# COM handle, and says how far the write got.
# (Wine gives a crashed program no dependable exit status: the line says how it ended.)
wine "$probe" "COM$number" crash >"$dir/raw" 2>&1 || true
tr -d '\r' <"$dir/raw" >"$dir/crash"
said="com_probe crashed (SIGSEGV) on COM$number: 1 block sent, not verified: check it before use. \"G9\" sent."
grep -qxF "$said" "$dir/crash" || { cat "$dir/crash"; echo "expected: $said" >&2; exit 1; }
sleep 0.3
[ "$(grep -c "G9: session ended" "$dir/sim.log")" -eq 2 ] ||
  { cat "$dir/sim.log" >&2; echo "the crashed session did not end with G9" >&2; exit 1; }
