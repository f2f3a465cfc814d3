#!/bin/sh
# unprivileged.sh [--data VARIABLE=PATH]... PROGRAM [ARG]...: runs PROGRAM as the unprivileged
# user nobody when started as root, so a test that means nothing to root (a read-only file,
# a terminal held by another) still runs where the tests run as root.
#
# The checkout may be one nobody cannot reach (a clone in root's home, a folder made by
# mktemp -d), so PROGRAM runs from a copy in a fresh temporary folder that nobody may read,
# with a scratch folder of its own as TMPDIR; each --data PATH (a folder of samples, another
# program the test runs) is copied there too and its VARIABLE names the copy. Exits 77 (skipped) when not root, since the test then runs as this
# user already; as root, a twin that cannot be run fails.
[ "$(id -u)" = 0 ] || { echo "not root: the test runs as this user already"; exit 77; }
fail() { echo "unprivileged.sh: $*" >&2; exit 1; }
command -v setpriv >/dev/null 2>&1 || fail "cannot run the test as nobody: setpriv is missing"
id nobody >/dev/null 2>&1 || fail "cannot run the test as nobody: the machine has no user nobody"
group=$(id -gn nobody)
as_nobody() { setpriv --reuid=nobody --regid="$group" --clear-groups -- "$@"; }

data=
while [ "${1:-}" = --data ]; do
  case ${2:-} in
    ?*=?*) data="$data $2" ;;
    *) fail "--data takes VARIABLE=PATH: ${2:-}" ;;
  esac
  shift 2
done
[ $# -gt 0 ] || fail "no program to run"
program=$1
shift

# The first temporary folder in which nobody may run a program (one may be private to
# root, another mounted noexec).
work=
for base in "${TMPDIR:-/tmp}" /tmp /var/tmp; do
  [ -d "$base" ] || continue
  work=$(mktemp -d "$base/rvx-unprivileged-XXXXXX") || continue
  chmod 0755 "$work"
  cp "$program" "$work/" || fail "cannot copy $program to $work"
  copy="$work/$(basename "$program")"
  as_nobody test -x "$copy" && break
  rm -rf "$work"
  work=
done
[ -n "$work" ] || fail "no temporary folder in which nobody may run $program"
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

for pair in $data; do
  variable=${pair%%=*}
  path=${pair#*=}
  [ -e "$path" ] || fail "no $path for $variable"
  mkdir -p "$work/data"
  cp -R "$path" "$work/data/$variable" || fail "cannot copy $path"
  export "$variable=$work/data/$variable"
done
chmod -R a+rX "$work"
mkdir "$work/scratch"
chown nobody:"$group" "$work/scratch"

cd "$work" || fail "cannot enter $work"
HOME=/nonexistent TMPDIR="$work/scratch" as_nobody "$copy" "$@"
status=$?
exit "$status"
