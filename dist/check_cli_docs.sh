#!/usr/bin/env bash
# Checks the man pages and the bash completions against the built
# programs: both pages render without a warning, every option qvpics-cli
# --help names is in its man page and its completion, as is every option
# qvpics --help names in the window's, and the completions complete.
# Usage: check_cli_docs.sh QVPICS_CLI DIST_FOLDER QVPICS
set -euo pipefail
cli=$1
dist=$2
window=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

export LC_ALL=C.UTF-8 MANWIDTH=200
for page in "$dist"/man/qvpics-cli.1 "$dist"/man/qvpics.1; do
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "$page does not render"
  [ -z "$warnings" ] || fail "$page: $warnings"
done

page_text=$(man -E UTF-8 -l "$dist/man/qvpics-cli.1" 2>/dev/null | col -b)
completion=$(cat "$dist/completion/qvpics-cli")
options=$("$cli" --help | grep -o -- '--[a-z][a-z0-9.-]*[a-z0-9]' | sort -u)
[ -n "$options" ] || fail "qvpics-cli --help names no options"
for option in $options; do
  grep -q -- "$option" <<<"$page_text" || fail "the man page lacks $option"
  grep -q -- "$option" <<<"$completion" || fail "the completion lacks $option"
done

# The window's help needs no display.
window_page=$(man -E UTF-8 -l "$dist/man/qvpics.1" 2>/dev/null | col -b)
window_completion=$(cat "$dist/completion/qvpics")
window_options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$window" --help |
  grep -o -- '--[a-z][a-z0-9.-]*[a-z0-9]' | sort -u)
[ -n "$window_options" ] || fail "qvpics --help names no options"
for option in $window_options; do
  grep -q -- "$option" <<<"$window_page" || fail "the man page of qvpics lacks $option"
  grep -q -- "$option" <<<"$window_completion" || fail "the completion of qvpics lacks $option"
done

# shellcheck source=/dev/null
source "$dist/completion/qvpics-cli"
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _qvpics_cli
  echo "${COMPREPLY[*]}"
}
[ "$(complete_words qvpics-cli --pro)" = "--proxy" ] || fail "--pro does not complete to --proxy"
[ "$(complete_words qvpics-cli -q --dry)" = "--dry-run" ] || fail "--dry does not complete"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/pictures"
touch "$folder/pictures.txt"
[ "$(complete_words qvpics-cli -o "$folder/pic")" = "$folder/pictures" ] ||
  fail "-o does not complete folders only"
[ -z "$(complete_words qvpics-cli --jobs "")" ] || fail "--jobs completes something"

# shellcheck source=/dev/null
source "$dist/completion/qvpics"
complete_window() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _qvpics
  echo "${COMPREPLY[*]}"
}
[ "$(complete_window qvpics --conn)" = "--connect-to" ] || fail "--conn does not complete"
[ "$(complete_window qvpics --cacert "$folder/pictures.")" = "$folder/pictures.txt" ] ||
  fail "--cacert does not complete files"
[ -z "$(complete_window qvpics --connect-to "")" ] || fail "--connect-to completes something"

exit "$failed"
