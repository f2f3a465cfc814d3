#!/usr/bin/env bash
# The Windows zip as a user gets it: unpacked into an empty folder, it holds every program,
# help text, sample and text page it should; each program needs no DLL but the system's own
# (every one it imports is one that a Wine prefix, like Windows, has in system32), and
# answers --help and --version under Wine from that folder; persprint.exe prints a sample
# as REPORT has it (the report of that sample on Linux, its date aside). A settings file
# beside the programs is the one --show-config names first.
#   zip_check.sh ZIP OBJDUMP REPORT PROGRAM...
set -euo pipefail
zip=$1 objdump=$2 report=$3
shift 3
# shellcheck source=tests/windows/wine.sh
. "$(dirname "$0")/wine.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/rvx-zip-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && unzip -q "$zip") || fail "cannot unpack $zip"
top=$(basename "$zip" .zip)
dir=$work/$top
[ "$(ls "$work")" = "$top" ] || fail "the zip does not hold one folder $top: $(ls "$work")"
for f in README.md LICENSE HELP/maint.hlp HELP/pe_chan.hlp examples/system-800.per; do
  [ -s "$dir/$f" ] || fail "the zip lacks $f"
done

system32=$WINEPREFIX/drive_c/windows/system32
for p in "$@"; do
  exe=$dir/$p.exe
  [ -s "$exe" ] || fail "the zip lacks $p.exe"
  grep -q "^NAME" "$dir/doc/$p.txt" 2>/dev/null || fail "the zip lacks the text page doc/$p.txt"
  # What the program imports: system DLLs only (the C++ runtime is linked in).
  while read -r dll; do
    [ -e "$system32/$dll" ] || [ -e "$system32/${dll,,}" ] ||
      fail "$p.exe needs $dll, which Windows does not have"
  done < <("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done

# Each program from the unpacked folder, as a user starts it there. The runs overlap: each
# start of a Windows program costs Wine a good part of a second.
for p in "$@"; do
  (cd "$dir" && wine "$p.exe" --help </dev/null >"$work/$p.help" 2>&1; echo $? >"$work/$p.help.status") &
  (cd "$dir" && wine "$p.exe" --version </dev/null >"$work/$p.version" 2>&1; echo $? >"$work/$p.version.status") &
done
if [[ " $* " == *" persprint "* ]]; then
  (cd "$dir" && wine persprint.exe examples/system-800.per </dev/null >"$work/report" 2>&1) &
fi
# persedit.exe changes a copy of a sample in place (its lock, its atomic replace), and
# persprint.exe shows the change.
if [[ " $* " == *" persedit "* ]] && [[ " $* " == *" persprint "* ]]; then
  cp "$dir/examples/scan-vhf.per" "$work/copy.per"
  (cd "$work" && wine "$dir/persedit.exe" set copy.per 'radio_text[0]=ON WINDOWS' </dev/null \
     >"$work/set.out" 2>&1 && wine "$dir/persprint.exe" copy.per </dev/null >"$work/set.report" 2>&1
   echo $? >"$work/set.status") &
fi
wait
for p in "$@"; do
  [ "$(cat "$work/$p.help.status")" = 0 ] || fail "$p.exe --help ended with $(cat "$work/$p.help.status")"
  grep -qi "usage: $p" "$work/$p.help" || fail "$p.exe --help: $(head -n 3 "$work/$p.help")"
  [ "$(cat "$work/$p.version.status")" = 0 ] || fail "$p.exe --version: status $(cat "$work/$p.version.status")"
  tr -d '\r' <"$work/$p.version" | grep -qxE "$p [0-9]+\.[0-9]+\.[0-9]+.*" ||
    fail "$p.exe --version: $(cat "$work/$p.version")"
  # What stops a program, as Windows names it: no POSIX signal.
  ! grep -n 'SIG[A-Z]' "$work/$p.help" || fail "$p.exe --help names a POSIX signal (above)"
done
for p in progradio maint; do
  [[ " $* " == *" $p "* ]] || continue
  tr -d '\r' <"$work/$p.help" | tr '\n' ' ' | grep -qF 'Ctrl+C, Ctrl+Break and closing the console window' ||
    fail "$p.exe --help does not name Windows' stops: $(grep -A1 'Ctrl+C' "$work/$p.help")"
done

# The report, its lines ending in CR LF as Windows text does, and dated today.
if [[ " $* " == *" persprint "* ]]; then
  tr -d '\r' <"$work/report" | sed -E '2s/^Date: [0-9]+-[0-9]+-[0-9]+ /Date: 12-31-124 /' >"$work/report.lf"
  diff "$report" "$work/report.lf" >&2 || fail "persprint.exe's report differs from $report"
fi

if [[ " $* " == *" persedit "* ]] && [[ " $* " == *" persprint "* ]]; then
  [ "$(cat "$work/set.status")" = 0 ] || fail "persedit.exe set: $(cat "$work/set.out" "$work/set.report")"
  tr -d '\r' <"$work/set.report" | grep -qx '   ON WINDOWS' ||
    fail "persedit.exe set did not change the radio text: $(cat "$work/set.out" "$work/set.report")"
  ls "$work" | grep -q rvxtmp && fail "a temporary file was left beside copy.per: $(ls "$work")"
fi

# maint's backups in the state folder as Windows names it.
if [[ " $* " == *" maint "* ]]; then
  grep -qF 'is saved in %LOCALAPPDATA%\rvx.' <(tr -d '\r' <"$work/maint.help" | tr '\n' ' ') ||
    fail "maint.exe --help does not name the state folder: $(grep -A1 'is saved' "$work/maint.help")"
fi

# The settings as Windows names them: COM1 by default, the user's folder %APPDATA%\rvx and
# the one for every user %PROGRAMDATA%\rvx; rvx.conf beside the programs is found first.
[[ " $* " == *" progradio "* ]] || exit 0
grep -qF 'beside the program, in %APPDATA%\rvx, in %PROGRAMDATA%\rvx.' "$work/progradio.help" ||
  fail "progradio.exe --help does not name the settings folders: $(grep -A1 'looked for' "$work/progradio.help")"
show_config() {
  (cd "$dir" && wine progradio.exe --show-config </dev/null 2>&1) | tr -d '\r' >"$work/show-config" || true
}
show_config
grep -qx 'Port: COM1, device COM1 (default)' "$work/show-config" ||
  fail "the default port: $(cat "$work/show-config")"
grep -m 1 'searched, in order:' "$work/show-config" |
  grep -qiE '\\rvx\.conf .*\\AppData\\Roaming\\rvx\\rvx\.conf .*\\ProgramData\\rvx\\rvx\.conf$' ||
  fail "the settings folders: $(cat "$work/show-config")"
printf 'port = COM9\n' >"$dir/rvx.conf"
head -c 7 /dev/zero >"$dir/RVXCNV.OVR"
show_config
grep -q "^Port: .*device COM9 (" "$work/show-config" || fail "rvx.conf beside the program: $(cat "$work/show-config")"
# Both files beside the program, named as Windows writes a path.
for f in "Text settings: Z:${dir//\//\\}\\rvx.conf" "Settings file: Z:${dir//\//\\}\\RVXCNV.OVR"; do
  grep -qxF "$f" "$work/show-config" || fail "expected: $f; got: $(cat "$work/show-config")"
done
