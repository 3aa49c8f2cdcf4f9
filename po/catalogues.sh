#!/usr/bin/env bash
# The catalogues of qvpics-cli's texts: po/<language>.po, one per language in
# po/LINGUAS. The English texts in app/cli/ are the keys.
#
#   po/catalogues.sh update   re-reads the texts from the sources into every
#                             catalogue (new texts come in untranslated)
#   po/catalogues.sh check    fails when a catalogue lacks a text of the
#                             sources, leaves one untranslated or fuzzy, or
#                             keeps one that is in no source
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
[ "$mode" = update ] || [ "$mode" = check ] || { echo "usage: po/catalogues.sh update|check" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=()
for f in app/cli/*.cpp; do
  [[ "$f" == *_test.cpp ]] || sources+=("$f")
done
# xgettext warns of a bug address nobody needs; its words show when it fails.
xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrCount:1,2 --keyword=N_ \
  --package-name=qvpics-cli --add-comments=TRANSLATORS: --sort-by-file --add-location=file \
  -o "$work/qvpics-cli.pot" "${sources[@]}" 2>"$work/xgettext.log" || { cat "$work/xgettext.log" >&2; exit 1; }

status=0
for lang in $(grep -v '^#' po/LINGUAS); do
  po="po/$lang.po"
  if [ "$mode" = update ]; then
    msgmerge --quiet --update --backup=none --no-fuzzy-matching --add-location=file "$po" "$work/qvpics-cli.pot"
    continue
  fi
  # Every text of the sources is translated in the catalogue ...
  msgcmp "$po" "$work/qvpics-cli.pot" || { echo "$po: texts missing or untranslated" >&2; status=1; }
  # ... and the catalogue holds only texts of the sources.
  msgcmp --use-untranslated "$work/qvpics-cli.pot" "$po" 2>/dev/null ||
    { echo "$po: holds texts that are in no source (po/catalogues.sh update)" >&2; status=1; }
  msgfmt --check --output-file=/dev/null "$po" || status=1
done
exit $status
