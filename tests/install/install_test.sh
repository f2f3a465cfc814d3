#!/usr/bin/env bash
# cmake --install into a scratch prefix, then the installed suite is checked as a user
# finds it. Usage: install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d "${TMPDIR:-/tmp}/rvx-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
exec "$(dirname "$0")/check_installed.sh" "$prefix"
