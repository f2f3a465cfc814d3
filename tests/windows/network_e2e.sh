#!/usr/bin/env bash
# The network device of the Windows build under Wine (Winsock) against the Linux simulator
# behind ser2net on the loopback address: com_probe.exe, given tcp:// and then rfc2217://,
# wakes the radio, reads its identification and memory and ends the session; a second
# client of the port in use is told it is busy; a crash in a session on the raw port still
# ends it with "G9".
#   network_e2e.sh COM_PROBE_EXE RADIOSIM
# Runs in the Wine prefix of the environment (WINEPREFIX, made by ./run windows test).
set -euo pipefail
probe=$1 sim=$2
ser2net=/usr/sbin/ser2net
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/dosdevices" ]; then
  echo "no Wine prefix (WINEPREFIX)" >&2
  exit 77
fi
[ -x "$sim" ] || { echo "no simulator at $sim (build the Linux tree first)" >&2; exit 77; }
[ -x "$ser2net" ] || { echo "ser2net is not installed (apt-get install ser2net)" >&2; exit 77; }
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
"$sim" --new --band H --memory "$dir/memory.bin" --link-file "$dir/link" --log "$dir/sim.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$dir/link" ] && break; sleep 0.1; done
[ -s "$dir/link" ] || { echo "the simulator did not start" >&2; exit 1; }

# Two loopback ports nothing listens on.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
  return 1
}
raw=$(free_port) telnet=$(free_port)
[ "$raw" != "$telnet" ] || telnet=$((raw + 1))
cat >"$dir/ser2net.yaml" <<YAML
connection: &raw
  accepter: tcp,127.0.0.1,$raw
  connector: serialdev,$(cat "$dir/link"),1200n81,local
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$telnet
  connector: serialdev,$(cat "$dir/link"),9600n81,local
YAML
"$ser2net" -n -d -c "$dir/ser2net.yaml" -P "$dir/ser2net.pid" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$telnet") 2>/dev/null && break
  sleep 0.1
done

ends=0
for text in "tcp://127.0.0.1:$raw" "rfc2217://127.0.0.1:$telnet"; do
  status=0
  wine "$probe" "$text" >"$dir/raw.out" 2>&1 || status=$?
  # A Windows program's lines end in CR LF.
  tr -d '\r' <"$dir/raw.out" >"$dir/out"
  [ "$status" -eq 0 ] || { cat "$dir/out"; echo "com_probe $text ended with $status" >&2; exit 1; }
  for line in "open: No fault." "second open: Device busy." "ready: yes" "identification: 09" \
              "memory: $(od -An -tx1 -N8 "$dir/memory.bin" | tr -d ' \n' | tr a-f A-F)" \
              "end: No fault."; do
    grep -qxF "$line" "$dir/out" ||
      { cat "$dir/out"; echo "$text: expected: $line" >&2; cat "$dir/sim.log" >&2; exit 1; }
  done
  ends=$((ends + 1))
  sleep 0.3
  [ "$(grep -c "G9: session ended" "$dir/sim.log")" -eq "$ends" ] ||
    { cat "$dir/sim.log" >&2; echo "$text: the simulator saw no G9" >&2; exit 1; }
done
# A crash in the middle of a session on the raw port: the crash guard ends it with "G9"
# straight onto the socket. (Wine gives a crashed program no dependable exit status.)
text="tcp://127.0.0.1:$raw"
wine "$probe" "$text" crash >"$dir/raw.out" 2>&1 || true
tr -d '\r' <"$dir/raw.out" >"$dir/crash"
said="com_probe crashed (SIGSEGV) on $text: 1 block sent, not verified: check it before use. \"G9\" sent."
grep -qxF "$said" "$dir/crash" || { cat "$dir/crash"; echo "expected: $said" >&2; exit 1; }
sleep 0.3
[ "$(grep -c "G9: session ended" "$dir/sim.log")" -eq 3 ] ||
  { cat "$dir/sim.log" >&2; echo "the crashed session did not end with G9" >&2; exit 1; }
echo "network ports through ser2net: raw and RFC 2217, and a crash on the raw port"
