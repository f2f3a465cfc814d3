#!/usr/bin/env bash
# Checks an installed suite as a user finds it: check_installed.sh PREFIX
# PREFIX is the installed tree (bin/, share/); it may lie anywhere, such as an unpacked
# package's usr/. Every program found in PREFIX/bin is checked: its --version, its man page
# (no formatter warnings, every option of its --help described), its bash completion;
# persprint and persedit on the installed samples; the documents, the copyright file (in
# Debian's machine-readable form, naming the licence) and the changelog; where the
# installed programs find the settings file and maint its help texts.
set -euo pipefail
prefix=$(cd "$1" && pwd)
bin=$prefix/bin
share=$prefix/share
work=$(mktemp -d "${TMPDIR:-/tmp}/rvx-installed-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

programs=()
for p in progradio maint persprint persedit radiosim radioimage; do
  [ -x "$bin/$p" ] && programs+=("$p")
done
for p in progradio persprint persedit radiosim; do
  [ -x "$bin/$p" ] || fail "$bin/$p is not installed"
done
echo "installed: ${programs[*]}"

for p in "${programs[@]}"; do
  out=$("$bin/$p" --version 2>&1) || fail "$p --version ended with status $?"
  [[ $out == "$p "* ]] || fail "$p --version printed '$out'"

  page=$share/man/man1/$p.1.gz
  if [ ! -f "$page" ]; then
    fail "no man page $page"
  else
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] || fail "man --warnings on $p.1: $warnings"
    lexgrog "$page" >/dev/null || fail "lexgrog finds no NAME line in $p.1"
    page_text=$(zcat "$page")
    for opt in $("$bin/$p" --help 2>&1 | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
      grep -qF -- "${opt//-/\\-}" <<<"$page_text" || fail "$p.1 does not describe $opt of $p --help"
    done
  fi
  [ -f "$share/bash-completion/completions/$p" ] || fail "no bash completion for $p"
done

# persprint on every installed sample, in each format.
doc=$share/doc/rvx-radio-suite
samples=("$doc"/examples/*.per)
[ -f "${samples[0]}" ] || fail "no sample personalities in $doc/examples"
for s in "${samples[@]}"; do
  text=$("$bin/persprint" "$s") && [[ $text == *"End of Data * * * *" ]] || fail "persprint $s"
  json=$("$bin/persprint" --format json "$s") && [[ $json == "{"*"}" ]] ||
    fail "persprint --format json $s"
  csv=$("$bin/persprint" --format csv "$s") && [[ $csv == "Location,Name,Frequency,"* ]] ||
    fail "persprint --format csv $s"
done
# persedit on the same samples: each passes the check and comes back byte for byte.
for s in "${samples[@]}"; do
  "$bin/persedit" check "$s" >/dev/null || fail "persedit check $s"
  "$bin/persprint" --format json "$s" | "$bin/persedit" import - "$work/back.per" --base "$s" &&
    cmp -s "$work/back.per" "$s" || fail "persedit import of the JSON of $s"
  rm -f "$work/back.per"
done
[ -f "$doc/README.md" ] || fail "README.md not in $doc"
copyright=$(cat "$doc/copyright" 2>/dev/null) || fail "no copyright file in $doc"
[[ $copyright == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"* ]] ||
  fail "the copyright file is not in Debian's machine-readable form"
grep -qx 'License: Apache-2.0' <<<"$copyright" || fail "the copyright file names no Apache-2.0 licence"
zcat "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q '^rvx-radio-suite (' ||
  fail "no changelog.gz of rvx-radio-suite in $doc"

# The settings file of the user's configuration directory, seen by the installed program.
mkdir -p "$work/config/rvx"
printf '\0\0\0\0\2\0\0' >"$work/config/rvx/RVXCNV.OVR"
out=$(XDG_CONFIG_HOME=$work/config RVX_COM2=/dev/ttyUSB9 "$bin/progradio" --show-config)
grep -qxF "Settings file: $work/config/rvx/RVXCNV.OVR" <<<"$out" || fail "progradio --show-config: $out"
grep -qF "Port: COM2, device /dev/ttyUSB9" <<<"$out" || fail "progradio --show-config port: $out"

# The text settings file beside it: rvx.conf wins over the 7-byte file, the environment
# over rvx.conf, and radioimage sees the same; a mistake stops the program naming the line.
printf '# bench adapter\nport = /dev/ttyUSB3\nwake = 07\n' >"$work/config/rvx/rvx.conf"
for p in progradio radioimage; do
  [ -x "$bin/$p" ] || continue
  out=$(XDG_CONFIG_HOME=$work/config RVX_COM1= RVX_COM2= RVX_WAKE=11 "$bin/$p" --show-config)
  grep -qF "device /dev/ttyUSB3 ($work/config/rvx/rvx.conf line 2)" <<<"$out" ||
    fail "$p --show-config with rvx.conf: $out"
  grep -qxF "Wake byte: 11 (RVX_WAKE)" <<<"$out" || fail "$p --show-config wake: $out"
done
printf 'port = /dev/ttyUSB3\nbaud = 9600\n' >"$work/config/rvx/rvx.conf"
status=0
err=$(XDG_CONFIG_HOME=$work/config "$bin/progradio" --show-config 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] && grep -qF "rvx.conf line 2: unknown setting 'baud'" <<<"$err" ||
  fail "progradio with a wrong rvx.conf: status $status: $err"
# The mistake is the file's: --help would not explain it.
! grep -qF -- "--help" <<<"$err" || fail "progradio sends a wrong rvx.conf to --help: $err"
rm "$work/config/rvx/rvx.conf"

# maint's help texts: the installed share directory when there is no HELP beside it.
if [ -x "$bin/maint" ]; then
  if ! out=$("$bin/maint" --show-config 2>&1); then
    fail "maint --show-config failed; add to maint's options:" \
         "return show_config(stdout, SettingsRule::maint, program_directory());"
  else
    grep -qxF "Help texts: $share/rvx/help" <<<"$out" || fail "maint finds its help in: $out"
  fi
  [ -n "$(ls -A "$share/rvx/help" 2>/dev/null)" ] || fail "no help texts in $share/rvx/help"
fi

# Bash completion: options from the program's --help, sub-commands, *.per files.
completion=$share/bash-completion/completions/persprint
mkdir -p "$work/files/sub"
touch "$work/files/a.per" "$work/files/B.PER" "$work/files/notes.txt"
complete_words() {  # complete_words WORD... : what completing the last word offers
  PATH=$bin:$PATH bash -c '
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _rvx; printf "%s\n" "${COMPREPLY[@]}" | sort' "$completion" "$@"
}
expect_completion() {  # expect_completion "EXPECTED" WORD...
  local expected=$1; shift
  local got
  got=$(complete_words "$@" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$expected" ] || fail "completing '$*': got '$got', expected '$expected'"
}
expect_completion "--force --format" persprint --fo
expect_completion "--format" persprint --form
expect_completion "csv json text" persprint --format ""
expect_completion "--format=json" persprint --format=j
expect_completion "$work/files/B.PER $work/files/a.per $work/files/sub" persprint "$work/files/"
expect_completion "$work/files/B.PER $work/files/a.per $work/files/notes.txt $work/files/sub" \
  persprint "$work/files/a.per" "$work/files/"
expect_completion "--show-config" progradio --show
expect_completion "scan standard system" radiosim --type ""
expect_completion "diff log ports read show verify write" radioimage ""
expect_completion "diff log ports read show verify write" radioimage --port /dev/ttyUSB0 ""
expect_completion "scan-system standard" radioimage show --layout ""
expect_completion "check edit import new set" persedit ""
expect_completion "scan standard system" persedit new --type ""
expect_completion "$work/files/B.PER $work/files/a.per $work/files/sub" persedit check "$work/files/"
expect_completion "$work/files/B.PER $work/files/a.per $work/files/sub" persedit edit "$work/files/"
expect_completion "--base" persedit import in.csv out.per --bas
# A short option that takes a value, in the program whose letter it is.
expect_completion "csv json text" persprint -f ""
expect_completion "scan standard system" persedit new -t ""
expect_completion "check edit import new set" persedit -r 03 ""
expect_completion "$work/files/B.PER $work/files/a.per $work/files/sub" persedit -f check "$work/files/"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "installed suite in $prefix: all checks passed"
