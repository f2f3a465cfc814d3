#!/bin/sh
# unprivileged.sh COMMAND...: runs COMMAND as the unprivileged user nobody when started as
# root, so a test that means nothing to root (a read-only file, a terminal held by another)
# still runs where the tests run as root. Exits 77 (skipped) when not root, since the test
# then runs as itself already, or when the machine has no such user who may run COMMAND.
[ "$(id -u)" = 0 ] || { echo "not root: the test runs as this user already"; exit 77; }
command -v setpriv >/dev/null 2>&1 || { echo "no setpriv"; exit 77; }
id nobody >/dev/null 2>&1 || { echo "no user nobody"; exit 77; }
group=$(id -gn nobody)
as_nobody() { setpriv --reuid=nobody --regid="$group" --clear-groups -- "$@"; }
as_nobody test -x "$1" || { echo "nobody may not run $1"; exit 77; }
HOME=/nonexistent exec setpriv --reuid=nobody --regid="$group" --clear-groups -- "$@"
