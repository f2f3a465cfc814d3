#!/usr/bin/env bash
# Tries the suite without a radio, from start to end in one go: a simulated radio on a
# pseudo-terminal, programmed by progradio from a copy of a sample personality, then the
# report of the stamped copy. Each command is shown before it runs. Everything happens in
# a scratch directory that is removed at the end, and the simulator is stopped, on every
# path (Ctrl+C included).
#
#   examples/try-without-a-radio.sh [SAMPLE.per]     (default: system-800.per beside it)
#
# The programs come from the build tree RVX_BUILD (default: build/ of the source tree this
# script is in, made by ./run build), else from PATH (an installed suite).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sample=${1:-$here/system-800.per}
[ -f "$sample" ] || { echo "try: no personality file $sample" >&2; exit 2; }

program() {  # program NAME BUILD-PATH: the program's path, from the build tree or PATH
  local built="${RVX_BUILD:-$here/../build}/$2"
  if [ -x "$built" ]; then echo "$built"; return; fi
  command -v "$1" 2>/dev/null || { echo "try: $1 not found; build the suite first (./run build)" >&2; exit 1; }
}
radiosim=$(program radiosim sim/radiosim)
progradio=$(program progradio progradio/progradio)
persprint=$(program persprint persprint/persprint)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rvx-try-XXXXXX")
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
export XDG_STATE_HOME=$scratch/state  # the programming log of these runs stays with them
cd "$scratch"
show() { printf '\n$ %s\n' "$*"; }

# A radio that fits the personality: its band letter and type from the record, and the
# wake and ready bytes the programs will use (rvx.conf or the environment may set them).
per=$(basename "$sample")
cp "$sample" "$per"
band=$(od -An -tu1 -j 7936 -N 1 "$per" | tr -d ' ')
type=$(od -An -tu1 -j 7937 -N 1 "$per" | tr -d ' ')
letters=(G H P R S T U V W X Z)
kinds=(scan system standard)
[ "${band:-99}" -le 10 ] && [ "${type:-9}" -le 2 ] || { echo "try: $sample is not a personality" >&2; exit 2; }
config=$("$progradio" --show-config)
wake=$(sed -n 's/^Wake byte: \([0-9A-F]*\).*/\1/p' <<<"$config")
ready=$(sed -n 's/^Ready byte: \([0-9A-F]*\).*/\1/p' <<<"$config")

echo "try: working in $scratch (removed at the end)"
show radiosim --memory radio.bin --band "${letters[$band]}" --type "${kinds[$type]}" \
  --link-file sim.link --log sim.log "&"
"$radiosim" --new --memory radio.bin --band "${letters[$band]}" --type "${kinds[$type]}" \
  --wake "$wake" --ready "$ready" --link-file sim.link --log sim.log >/dev/null &
sim_pid=$!
for _ in $(seq 100); do [ -s sim.link ] && break; sleep 0.05; done
[ -s sim.link ] || { echo "try: radiosim did not start (see $scratch/sim.log)" >&2; exit 1; }

show progradio --port "$(cat sim.link)" "$per"
status=0
"$progradio" --port "$(cat sim.link)" "$per" || status=$?
echo "try: progradio ended with status $status"

show persprint "$per" "| head -n 12"
"$persprint" "$per" >report.txt
head -n 12 report.txt

show kill "%1 (the simulator); rm -r the scratch directory"
exit "$status"
