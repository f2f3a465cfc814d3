#!/usr/bin/env bash
# options.sh BUILD_DIR: -h and --help, -V and --version in every program, and a usage
# error as one line saying what was wrong, then "Try 'PROGRAM --help'.", with status 2.
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/rvx-options-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config  # nobody's own rvx.conf
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# run PROGRAM ARGS...: status in $status, standard output in out, standard error in err.
run() {
  status=0
  "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
}

for path in progradio/progradio maint/maint persprint/persprint persedit/persedit \
            radioimage/radioimage sim/radiosim; do
  p=$(basename "$path")
  prog=$build/$path
  run "$prog" --help
  [ "$status" = 0 ] && [ -s "$work/out" ] && [ ! -s "$work/err" ] || fail "$p --help: status $status"
  cp "$work/out" "$work/help"
  run "$prog" -h
  [ "$status" = 0 ] && cmp -s "$work/out" "$work/help" || fail "$p -h is not --help (status $status)"
  for v in --version -V; do
    run "$prog" "$v"
    [ "$status" = 0 ] && grep -qxE "$p [0-9]+\.[0-9]+\.[0-9]+.*" "$work/out" ||
      fail "$p $v: status $status, $(head -n 1 "$work/out")"
  done
  # Each usage error: what was wrong, on one line, then where the usage is.
  while IFS='|' read -r args says; do
    eval "run \"\$prog\" $args"
    expected="$p: $says"$'\n'"Try '$p --help'."
    [ "$status" = 2 ] && [ "$(cat "$work/err")" = "$expected" ] && [ ! -s "$work/out" ] ||
      fail "$p $args: status $status, said: $(cat "$work/err")"
  done <<'CASES'
--bogus|unknown option: --bogus
--bogus=1|unknown option: --bogus
-Q|unknown option: -Q
CASES
done

# An option without its value, in the programs whose options take one.
while IFS='|' read -r p args says; do
  eval "run \"\$build/\$p\" $args"
  n=$(basename "$p")
  [ "$status" = 2 ] && [ "$(cat "$work/err")" = "$n: $says"$'\n'"Try '$n --help'." ] ||
    fail "$n $args: status $status, said: $(cat "$work/err")"
done <<'CASES'
progradio/progradio|--port|option needs a value: --port
maint/maint|--wake|option needs a value: --wake
radioimage/radioimage|--port|option needs a value: --port
persprint/persprint|--format|--format takes text, json or csv
persedit/persedit|new --type|option needs a value: --type
sim/radiosim|--memory|option needs a value: --memory
persedit/persedit|new --type scan -b G x.per|unknown option: -b
progradio/progradio|-b -x a.per|unknown option: -x
CASES
exit "$failed"
