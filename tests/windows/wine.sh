# shellcheck shell=bash
# Shared by the Windows build's end-to-end scripts under Wine (tests/windows/ and
# platform/win32/console_test.sh), as tests/support/e2e.sh is by the Linux ones. Sourced
# first, it ends the script as skipped (77) without the Wine prefix of the environment
# (WINEPREFIX, made by ./run windows test, whose one Wine server the scripts share), takes
# in tests/support/tmux.sh and defines:
#   wine_scratch              the scratch folder dir, removed at the end with the tmux server
#                             (a script with more to end calls wine_cleanup from its own trap)
#   wine_run OUT EXE ARGS...  a Windows program, its output in OUT, its status in wine_status
#   wait_session_ends LOG N   until the simulator's log LOG holds N ends of a session ("G9")
#   probe_crash_ends_session PROBE DEVICE N   com_probe.exe's crash, ended with "G9"
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/dosdevices" ]; then
  echo "no Wine prefix (WINEPREFIX)" >&2
  exit 77
fi
# shellcheck source=tests/support/tmux.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/tmux.sh"

wine_scratch() {
  dir=$(mktemp -d "${TMPDIR:-/tmp}/rvx-wine-XXXXXX")
  trap wine_cleanup EXIT
}
wine_cleanup() {
  tm_kill
  rm -rf "$dir"
}

# wine_run OUT EXE ARGS...: EXE under Wine, its standard output and error together in OUT,
# the CR LF that ends a Windows program's lines made LF.
wine_run() {
  local out=$1
  shift
  wine_status=0
  wine "$@" >"$out.raw" 2>&1 || wine_status=$?
  tr -d '\r' <"$out.raw" >"$out"
  rm -f "$out.raw"
}

# wait_session_ends LOG N: true once the simulator's log LOG holds exactly N ends of a
# session; the simulator logs the "G9" it took a moment after the program has ended.
session_ends_are() { [ "$(grep -c "G9: session ended" "$1" 2>/dev/null || true)" = "$2" ]; }
wait_session_ends() { poll 5 session_ends_are "$1" "$2"; }

# probe_crash_ends_session PROBE DEVICE N: com_probe.exe (PROBE) crashes in the middle of a
# session on DEVICE; the crash guard still ends it with "G9", so that the simulator's log
# dir/sim.log then holds N ends, and says how far the write got. (Wine gives a crashed
# program no dependable exit status: the line says how it ended.)
probe_crash_ends_session() {
  local probe=$1 device=$2 ends=$3
  wine_run "$dir/crash" "$probe" "$device" crash
  local said="com_probe crashed (SIGSEGV) on $device: 1 block sent, not verified: check it before use. \"G9\" sent."
  grep -qxF "$said" "$dir/crash" || { cat "$dir/crash"; echo "expected: $said" >&2; exit 1; }
  wait_session_ends "$dir/sim.log" "$ends" ||
    { cat "$dir/sim.log" >&2; echo "the crashed session on $device did not end with G9" >&2; exit 1; }
}
