#!/usr/bin/env bash
# The Debian package as a user receives it: lintian finds no error and no warning (what it
# may say is explained where the package is built, cmake/install.cmake), its control fields
# (the Depends line found by dpkg-shlibdeps, bash-completion recommended for the completion
# scripts), its changelog at the package's version, then the unpacked tree checked as an
# installed suite.
# Usage: package_test.sh PACKAGE.deb
set -euo pipefail
deb=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/rvx-package-XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v lintian >/dev/null || fail "lintian is not installed (apt-get install lintian)"
# Everything lintian says, for the log; an error or a warning fails the test.
lintian --info --fail-on error,warning "$deb" || fail "lintian on $deb (its tags above)"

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
doc=$root/usr/share/doc/rvx-radio-suite
zcat "$doc/changelog.gz" >"$root/changelog" || fail "no changelog.gz in $doc"
changes=$(dpkg-parsechangelog -l "$root/changelog" -S Version) || fail "changelog.gz does not parse"
[ "$changes" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "the changelog's latest version $changes is not the package's $(dpkg-deb -f "$deb" Version)"
exec "$(dirname "$0")/check_installed.sh" "$root/usr"
