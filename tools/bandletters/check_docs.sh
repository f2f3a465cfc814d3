#!/usr/bin/env bash
# check_docs.sh BANDLETTERS SOURCE_DIR: the band letters table in the README and in the man
# pages is the one bandletters makes from the band table. It stands between the lines
# "<!-- band letters -->" and "<!-- end of band letters -->" in Markdown, '.\" band letters'
# and '.\" end of band letters' in a man page. With RVX_UPDATE_GOLDEN=1 the table is
# written there instead.
set -euo pipefail
tool=$1 src=$2
failed=0
for doc in README.md docs/man/persedit.1 docs/man/progradio.1; do
  case $doc in
    *.md) form=markdown begin='<!-- band letters -->' end='<!-- end of band letters -->' ;;
    *) form=roff begin='.\" band letters' end='.\" end of band letters' ;;
  esac
  file=$src/$doc
  table=$(mktemp)
  trap 'rm -f "$table"' EXIT
  "$tool" "$form" >"$table"
  grep -qxF -- "$begin" "$file" && grep -qxF -- "$end" "$file" ||
    { echo "FAIL: $doc has no band letters table between '$begin' and '$end'" >&2; failed=1; continue; }
  # Through the environment: awk -v would read the backslashes as escapes.
  made=$(B=$begin E=$end T=$table awk '
    $0 == ENVIRON["B"] { print; while ((getline line < ENVIRON["T"]) > 0) print line; skip = 1; next }
    $0 == ENVIRON["E"] { skip = 0 }
    !skip { print }' "$file")
  if [ "$made" != "$(cat "$file")" ]; then
    if [ "${RVX_UPDATE_GOLDEN:-}" = 1 ]; then
      printf '%s\n' "$made" >"$file"
      echo "$doc: band letters table written"
    else
      echo "FAIL: the band letters table of $doc is not the band table's; the difference:" >&2
      diff <(printf '%s\n' "$made") "$file" >&2 || true
      echo "(RVX_UPDATE_GOLDEN=1 ctest -R band_letters_docs writes it)" >&2
      failed=1
    fi
  fi
done
exit "$failed"
