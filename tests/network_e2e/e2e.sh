#!/usr/bin/env bash
# The programs reaching radios through Debian's ser2net on the loopback address, raw and
# RFC 2217, in front of radiosim's pseudo-terminals. Usage: e2e.sh CASE BUILD_DIR EXAMPLES_DIR
set -euo pipefail
case_name=$1
build=$2
examples=$3
. "$(dirname "$0")/../support/e2e.sh"
progradio=$(e2e_program progradio)
radioimage=$(e2e_program radioimage)
maint=$(e2e_program maint)
imagecheck=$build/tools/imagecheck/imagecheck
ser2net=${SER2NET:-/usr/sbin/ser2net}
if [ ! -x "$ser2net" ]; then
  echo "SKIP: ser2net is not installed (apt-get install ser2net; ./run test installs it)"
  exit 77
fi

export XDG_STATE_HOME=$work/state
e2e_logs=(out err ser2net.err state/rvx/programming.log)

# The radios: radio N in work/rN/ (memory, log, the path of its terminal).
radio_pids=()
server_pid=
# The server and the radios end together, so that a server closing a device never waits on
# a radio that is no longer read; one that still hangs on its way out (it has not ended, or
# is not yet reaped, a zombie) is ended outright after 10 s, so that a failed case ends with
# its message instead of the test's time-out.
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
stop_all() {
  local p
  [ -n "$server_pid" ] && { kill "$server_pid" 2>/dev/null || true; }
  for p in "${radio_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$server_pid" ]; then
    poll 10 ended "$server_pid" || kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  for p in "${radio_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  radio_pids=()
}
trap 'stop_all; cleanup' EXIT

start_radio() {
  local n=$1 dir=$work/r$1
  shift
  mkdir -p "$dir"
  "$radiosim" --time-scale "$RVX_TIME_SCALE" --memory "$dir/mem.bin" --link-file "$dir/link" \
    --log "$dir/sim.log" "$@" >/dev/null 2>"$dir/sim.err" &
  radio_pids+=($!)
  poll 5 test -s "$dir/link" || fail "radiosim $n did not start: $(cat "$dir/sim.err")"
  cp "$dir/mem.bin" "$dir/before.bin"
  e2e_logs+=("r$n/sim.log")
}
tty_of() { cat "$work/r$1/link"; }
ended_sessions() { grep -c 'G9: session ended' "$work/r$1/sim.log" 2>/dev/null || true; }

# A TCP port of the loopback address that nothing listens on (a connection is refused),
# below the range the system hands out to outgoing connections, so no client of another
# test takes it meanwhile.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}

# serve KIND:N...: ser2net with one accepter per argument (raw or rfc2217 in front of radio
# N), on free ports; port_of I is the port of the I-th, counted from 1.
ports=()
serve() {
  local entry kind n i=0 ready
  ready=$(free_port)
  ports=()
  {
    # A port of its own that says when the server listens, without opening a radio's.
    echo "connection: &ready"
    echo "  accepter: tcp,127.0.0.1,$ready"
    echo "  connector: serialdev,$work/no-such-tty,1200n81,local"
    for entry in "$@"; do
      kind=${entry%%:*} n=${entry#*:} i=$((i + 1))
      ports+=("$(free_port)")
      echo "connection: &c$i"
      if [ "$kind" = rfc2217 ]; then
        echo "  accepter: telnet(rfc2217),tcp,127.0.0.1,${ports[-1]}"
        # A line the program must set: the server starts it at another rate.
        echo "  connector: serialdev,$(tty_of "$n"),9600e71,local"
      else
        echo "  accepter: tcp,127.0.0.1,${ports[-1]}"
        echo "  connector: serialdev,$(tty_of "$n"),1200n81,local"
      fi
    done
  } >"$work/ser2net.yaml"
  "$ser2net" -n -d -c "$work/ser2net.yaml" -P "$work/ser2net.pid" 2>"$work/ser2net.err" &
  server_pid=$!
  poll 5 bash -c "exec 3<>/dev/tcp/127.0.0.1/$ready" 2>/dev/null || fail "ser2net did not start"
}
port_of() { echo "${ports[$(($1 - 1))]}"; }

per=$work/radio.per
cp "$examples/system-800.per" "$per"
cp "$per" "$work/original.per"

run() {  # run COMMAND...: its status in status, its output in out and err
  set +e
  timeout 60 "$@" >"$work/out" 2>"$work/err"
  status=$?
  set -e
  # A program that hangs on a server is a fault to see, not a test's time-out.
  [ "$status" != 124 ] || fail "$(basename "$1") did not end within 60 s: $(tail -n 5 "$work/err")"
}
says() { grep -qF -- "$1" "$work/err" || fail "standard error does not say: $1"; }

case "$case_name" in
  programs)
    # progradio through RFC 2217, radioimage raw and through RFC 2217, maint's readout:
    # one radio behind both kinds of port.
    start_radio 1 --band Z --type system
    serve rfc2217:1 tcp:1
    telnet_port=rfc2217://127.0.0.1:$(port_of 1)
    raw_port=tcp://127.0.0.1:$(port_of 2)
    run "$progradio" --batch --yes --port "$telnet_port" "$per"
    [ "$status" = 0 ] || fail "progradio through $telnet_port: status $status"
    grep -qF "programmed on $telnet_port: " "$work/out" || fail "the result does not name the port"
    "$imagecheck" "$per" "$work/r1/mem.bin" "$work/r1/before.bin" || fail "the radio is not the image"
    cmp -s "$per" "$work/original.per" && fail "the personality was not stamped"
    grep -qF "$telnet_port" "$work/state/rvx/programming.log" || fail "the log does not name the port"

    run "$radioimage" --port "$raw_port" read "$work/raw.img"
    [ "$status" = 0 ] || fail "radioimage read through $raw_port: status $status"
    cmp -s "$work/raw.img" "$work/r1/mem.bin" || fail "the image read raw is not the radio's memory"
    RVX_COM1=$telnet_port run "$radioimage" verify "$work/raw.img"
    [ "$status" = 0 ] || fail "radioimage verify through RVX_COM1=$telnet_port: status $status"
    "$radioimage" --port "$raw_port" --show-config | grep -qF "a port on the serial server 127.0.0.1:$(port_of 2), raw TCP" \
      || fail "--show-config does not name the server"

    mkdir -p "$work/conf/rvx"
    echo "port = $telnet_port" >"$work/conf/rvx/rvx.conf"
    tm new-session -d -s rvx -x 80 -y 25 \
      "env TERM=xterm-256color XDG_CONFIG_HOME='$work/conf' XDG_STATE_HOME='$work/state' sh -c 'echo \$\$ > \"$work/pid\"; exec \"$maint\" 2> \"$work/err\"'; echo \$? > '$work/status'" \
      \; set-option -g remain-on-exit on >/dev/null
    wait_for "W A R N I N G"
    keys F1
    wait_for "Chan: 1" 30
    before=$(ended_sessions 1)
    kill -TERM "$(cat "$work/pid")"
    wait_exit 10
    [ "$(ended_sessions 1)" -ge 3 ] || fail "maint's readout did not end its session ($before)"
    ;;
  fleet)
    # Four radios behind one ser2net, two raw and two RFC 2217, programmed by one command.
    for n in 1 2 3 4; do start_radio "$n" --band Z --type system; done
    serve tcp:1 rfc2217:2 tcp:3 rfc2217:4
    list=tcp://127.0.0.1:$(port_of 1),rfc2217://127.0.0.1:$(port_of 2),tcp://127.0.0.1:$(port_of 3),rfc2217://127.0.0.1:$(port_of 4)
    run "$progradio" --batch --yes --ports "$list" "$per"
    [ "$status" = 0 ] || fail "the fleet through ser2net: status $status"
    grep -qF "4 of 4 radios verified" "$work/out" "$work/err" || fail "not every radio verified"
    for n in 1 2 3 4; do
      "$imagecheck" "$per" "$work/r$n/mem.bin" "$work/r$n/before.bin" || fail "radio $n is not the image"
      [ "$(ended_sessions "$n")" = 1 ] || fail "radio $n: its session was not ended once"
    done
    # The same server port twice, however written, is refused before anything opens.
    cp "$work/original.per" "$per"
    run "$progradio" --batch --yes --ports "tcp://127.0.0.1:$(port_of 1),RFC2217://127.0.0.1:$(port_of 1)" "$per"
    [ "$status" != 0 ] || fail "the same server port twice was taken"
    says "are the same port of one server"
    [ "$(ended_sessions 1)" = 1 ] || fail "a refused fleet opened a port"
    ;;
  failures)
    # What the user sees when the server cannot be used: the port named, nothing stamped.
    start_radio 1 --band Z --type system
    serve tcp:1
    nobody=tcp://127.0.0.1:$(free_port)
    run "$progradio" --batch --yes --port "$nobody" "$per"
    [ "$status" != 0 ] || fail "a refused connection gave status 0"
    says "$nobody: Connection refused by the server."
    run "$progradio" --batch --port "tcp://127.0.0.1" "$per"
    [ "$status" = 2 ] || fail "a port text without a port number gave status $status"
    says '"tcp://127.0.0.1": no port number'
    # Another client holds the server's port.
    exec 3<>"/dev/tcp/127.0.0.1/$(port_of 1)"
    run "$progradio" --batch --yes --port "tcp://127.0.0.1:$(port_of 1)" "$per"
    exec 3<&-
    [ "$status" != 0 ] || fail "a busy server port gave status 0"
    says "tcp://127.0.0.1:$(port_of 1) is in use: the server already has a client."
    cmp -s "$per" "$work/original.per" || fail "a run that never reached the radio changed the file"
    # The server goes away in the middle of the write: the run stops like a pulled cable.
    ( poll 20 grep -qF 'G1: 32 bytes at 0100' "$work/r1/sim.log" && kill "$server_pid" ) &
    killer=$!
    run "$progradio" --batch --yes --port "tcp://127.0.0.1:$(port_of 1)" "$per"
    wait "$killer" || true
    server_pid=
    [ "$status" != 0 ] || fail "a write cut short gave status 0"
    says "not programmed on tcp://127.0.0.1:$(port_of 1): Writing failed"
    grep -F "tcp://127.0.0.1:$(port_of 1)" "$work/state/rvx/programming.log" | grep -qF "partly written" \
      || fail "the programming log does not say the write broke off on the server's port"
    cmp -s "$per" "$work/original.per" || fail "a write cut short stamped the file"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok: $case_name"
