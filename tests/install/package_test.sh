#!/usr/bin/env bash
# The Debian package as a user receives it: its control fields (the Depends line found by
# dpkg-shlibdeps, bash-completion recommended for the completion scripts), then the
# unpacked tree checked as an installed suite.
# Usage: package_test.sh PACKAGE.deb
set -euo pipefail
deb=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/rvx-package-XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = rvx-radio-suite ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libncursesw6 'libstdc\+\+6'; do
  grep -qE "(^|, )($lib)( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qE "(^|, )bash-completion( |,|$)" <<<"$recommends" || fail "Recommends lacks bash-completion: $recommends"
if dpkg-deb -c "$deb" | grep -q '\./usr/local/'; then fail "the package installs under /usr/local"; fi
dpkg-deb -x "$deb" "$root"
exec "$(dirname "$0")/check_installed.sh" "$root/usr"
