#!/usr/bin/env bash
# run.sh DOC BUILD_DIR SOURCE_DIR: runs every command block of DOC (the README or a man
# page) that is marked runnable, each as a user would type it after ./run build, so that a
# recipe cannot stop working unseen.
#
# The mark: in Markdown a line "<!-- runnable -->" just before an indented block; in a man
# page a line '.\" runnable' just before .EX ... .EE. A block is runnable when it needs no
# radio, no terminal and nothing the block before it left; every command in it must end
# with status 0 (bash -e), and it must stop what it started in the background.
#
# Each block runs in a scratch directory of its own: a README block in a copy of the
# checkout's samples (examples/) beside build/, a man page block in an empty directory
# with the programs on PATH, as installed. The programs that talk to a radio are the
# builds with the faster test clock and radiosim is started with the same factor, so a
# programming run takes a tenth of its time. A block that changes a sample (stamps a
# tracked personality instead of a copy) fails.
set -euo pipefail
doc=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
: "${RVX_TIME_SCALE:=10}"
work=$(mktemp -d "${TMPDIR:-/tmp}/rvx-recipes-XXXXXX")
group=
cleanup() {
  if [ -n "$group" ]; then kill -TERM -- "-$group" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($(basename "$doc")): $*" >&2; exit 1; }

# The programs as a user finds them: build/DIR/NAME for the README, NAME on PATH for a
# man page. Radio programs and radiosim run on the faster clock.
mkdir -p "$work/bin"
for p in progradio maint radioimage; do
  real=$build/scaled/$p
  [ "$RVX_TIME_SCALE" = 1 ] && real=$build/$p/$p
  ln -s "$real" "$work/bin/$p"
done
for p in persprint persedit; do ln -s "$build/$p/$p" "$work/bin/$p"; done
printf '#!/bin/sh\nexec %q --time-scale %q "$@"\n' "$build/sim/radiosim" "$RVX_TIME_SCALE" \
  >"$work/bin/radiosim"
chmod +x "$work/bin/radiosim"
checkout=$work/checkout
mkdir -p "$checkout/build/sim" "$checkout/build/tools"
for p in progradio maint radioimage persprint persedit; do
  mkdir -p "$checkout/build/$p"
  ln -s "$work/bin/$p" "$checkout/build/$p/$p"
done
ln -s "$work/bin/radiosim" "$checkout/build/sim/radiosim"
cp -r "$src/examples" "$checkout/examples"

# The marked blocks, one file each (block-1.sh, ...), with the roff of a man page turned
# back into the text a reader types.
case $doc in
  *.md)
    awk -v out="$work/block-" '
      /^<!-- runnable -->$/ { marked = 1; next }
      marked && inblock && /^    / { print substr($0, 5) > file; next }
      marked && inblock && /^$/ { print "" > file; next }
      marked && inblock { close(file); marked = 0; inblock = 0 }
      marked && !inblock && /^$/ { next }
      marked && !inblock && /^    / { n++; file = out n ".sh"; inblock = 1; print substr($0, 5) > file; next }
      marked && !inblock { print "a runnable mark without its block before line " NR > "/dev/stderr"; exit 1 }
    ' "$doc" ;;
  *)
    awk -v out="$work/block-" '
      /^\.\\" runnable$/ { marked = 1; next }
      marked && !inblock && /^\.EX$/ { n++; file = out n ".sh"; inblock = 1; next }
      marked && !inblock { print "a runnable mark without .EX after it at line " NR > "/dev/stderr"; exit 1 }
      inblock && /^\.EE$/ { close(file); marked = 0; inblock = 0; next }
      inblock {
        line = $0
        gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\\(dq/, "\"", line)
        gsub(/\\\(ga/, "`", line); gsub(/\\&/, "", line); gsub(/\\e/, "\\", line)
        print line > file
      }
    ' "$doc" ;;
esac
blocks=("$work"/block-*.sh)
[ -e "${blocks[0]}" ] || fail "no block marked runnable"

for block in "${blocks[@]}"; do
  name=$(basename "$block" .sh)
  # A roff escape left in a man page block would be typed as it stands.
  case $doc in *.md) ;; *) ! grep -n '\\[(*fs]' "$block" >&2 || fail "$name: an escape the test does not turn into text" ;; esac
  case $doc in *.md) dir=$checkout ;; *) dir=$work/$name; mkdir -p "$dir" ;; esac
  home=$work/home-$name
  mkdir -p "$home"
  # The block, then: whatever it started in the background must have ended.
  {
    cat "$block"
    printf '\n%s\n' 'for _ in $(seq 50); do [ -z "$(jobs -pr)" ] && break; sleep 0.1; done' \
      '[ -z "$(jobs -pr)" ] || { echo "recipe: left running in the background" >&2; exit 1; }'
  } >"$work/$name.run"
  status=0
  (cd "$dir" && exec setsid env -u RVX_COM1 -u RVX_COM2 -u RVX_WAKE -u RVX_READY \
     HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
     TMPDIR="$work" PATH="$work/bin:$PATH" bash -e "$work/$name.run" \
     >"$work/$name.out" 2>&1 </dev/null) &
  group=$!
  wait "$group" || status=$?
  kill -TERM -- "-$group" 2>/dev/null || true
  group=
  if [ "$status" != 0 ]; then
    echo "--- $name:" >&2; cat "$block" >&2
    echo "--- its output:" >&2; tail -n 40 "$work/$name.out" >&2
    fail "$name ended with status $status"
  fi
  for f in "$src"/examples/*; do
    cmp -s "$f" "$checkout/examples/$(basename "$f")" ||
      fail "$name changed the sample examples/$(basename "$f") (work on a copy)"
  done
  echo "$name: ok"
done
