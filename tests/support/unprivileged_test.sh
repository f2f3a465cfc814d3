#!/bin/sh
# unprivileged_test.sh TEST_PROGRAM TEST DATA_VARIABLE DATA_DIR: the twin of TEST runs as
# nobody even from a checkout nobody cannot reach: the program and its data are copied into a
# folder of mode 0700 (as a clone in root's home or in a mktemp -d folder would be) and
# unprivileged.sh must still run the test there and see it pass. Skipped when not root.
[ "$(id -u)" = 0 ] || { echo "not root: there is no twin to run"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
program=$1 test=$2 variable=$3 data=$4
private=$(mktemp -d "${TMPDIR:-/tmp}/rvx-private-checkout-XXXXXX") || exit 1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rvx-twin-scratch-XXXXXX") || exit 1
trap 'rm -rf "$private" "$scratch"' EXIT
chmod 0700 "$private"
chmod 0755 "$scratch"  # where the twin's copy goes
mkdir -p "$private/build" "$private/data"
cp "$program" "$private/build/" && cp -R "$data" "$private/data/" || exit 1
copy="$private/build/$(basename "$program")"
if setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups -- test -x "$copy"; then
  echo "nobody reaches $private: the case is not shown"
  exit 1
fi
out=$(cd "$private/build" && TMPDIR=$scratch "$here/unprivileged.sh" --data "$variable=$private/data/$(basename "$data")" \
        "$copy" --gtest_filter="$test" 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || { echo "the twin ended with status $status"; exit 1; }
echo "$out" | grep -q '\[  PASSED  \] 1 test\.' || { echo "the twin did not run its test"; exit 1; }
# Nothing of the copy is left behind.
[ -z "$(ls -A "$scratch")" ] || { echo "left behind: $(ls -A "$scratch")"; exit 1; }
