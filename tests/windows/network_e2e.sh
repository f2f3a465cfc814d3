#!/usr/bin/env bash
# The network device of the Windows build under Wine (Winsock) against the Linux simulator
# behind ser2net on the loopback address: com_probe.exe, given tcp:// and then rfc2217://,
# wakes the radio, reads its identification and memory and ends the session; a second
# client of the port in use is told it is busy; a crash in a session on the raw port still
# ends it with "G9".
#   network_e2e.sh COM_PROBE_EXE RADIOSIM
set -euo pipefail
probe=$1 sim=$2
ser2net=/usr/sbin/ser2net
# shellcheck source=tests/windows/wine.sh
. "$(dirname "$0")/wine.sh"
[ -x "$sim" ] || { echo "no simulator at $sim (build the Linux tree first)" >&2; exit 77; }
[ -x "$ser2net" ] || { echo "ser2net is not installed (apt-get install ser2net)" >&2; exit 77; }
wine_scratch
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wine_cleanup
}
trap cleanup EXIT
"$sim" --new --band H --memory "$dir/memory.bin" --link-file "$dir/link" --log "$dir/sim.log" &
pids+=($!)
poll 5 test -s "$dir/link" || { echo "the simulator did not start" >&2; exit 1; }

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
ser2net_pid=$!
pids+=("$ser2net_pid")
# ser2net_let_go: ser2net holds the simulator's pseudo-terminal no more. It opens it for
# each connection and closes it a moment after the connection has gone; a connection that
# comes before then finds the port busy.
ser2net_let_go() {
  local fd
  for fd in /proc/"$ser2net_pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" != "$(cat "$dir/link")" ] || return 1
  done
}
listens() { (exec 3<>"/dev/tcp/127.0.0.1/$telnet") 2>/dev/null; }
poll 5 listens || { echo "ser2net did not start" >&2; exit 1; }
poll 5 ser2net_let_go || { echo "ser2net holds the port after a connection" >&2; exit 1; }

ends=0
for text in "tcp://127.0.0.1:$raw" "rfc2217://127.0.0.1:$telnet"; do
  wine_run "$dir/out" "$probe" "$text"
  [ "$wine_status" -eq 0 ] || { cat "$dir/out"; echo "com_probe $text ended with $wine_status" >&2; exit 1; }
  for line in "open: No fault." "second open: Device busy." "ready: yes" "identification: 09" \
              "memory: $(od -An -tx1 -N8 "$dir/memory.bin" | tr -d ' \n' | tr a-f A-F)" \
              "end: No fault."; do
    grep -qxF "$line" "$dir/out" ||
      { cat "$dir/out"; echo "$text: expected: $line" >&2; cat "$dir/sim.log" >&2; exit 1; }
  done
  ends=$((ends + 1))
  wait_session_ends "$dir/sim.log" "$ends" ||
    { cat "$dir/sim.log" >&2; echo "$text: the simulator saw no G9" >&2; exit 1; }
  poll 5 ser2net_let_go || { echo "$text: ser2net holds the port after the connection" >&2; exit 1; }
done
# A crash in the middle of a session on the raw port: the crash guard ends it with "G9"
# straight onto the socket.
probe_crash_ends_session "$probe" "tcp://127.0.0.1:$raw" 3
echo "network ports through ser2net: raw and RFC 2217, and a crash on the raw port"
