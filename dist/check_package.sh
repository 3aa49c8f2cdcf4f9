#!/usr/bin/env bash
# Builds the Debian package, checks its files, installs it on this machine
# with apt-get (so its dependencies resolve), runs the installed programs
# (a download of the sample product, the help without a display, the window
# on the offscreen platform), removes it and checks that nothing of it is
# left. It changes the system: scripts/test runs it only when asked to.
set -euo pipefail
cd "$(dirname "$0")/.."
failed=0
fail() { echo "FAIL: $*"; failed=1; }

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if dpkg-query -W -f='${Status}' qvpics 2>/dev/null | grep -q "install ok installed"; then
  echo "check_package: qvpics is installed on this machine already; remove it first" >&2
  exit 1
fi

deb=$(scripts/package | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)

# Exactly these files, nothing of the tests, benchmarks or test shop.
expected="/usr/bin/qvpics
/usr/bin/qvpics-cli
/usr/share/applications/example.quorvel.qvpics.desktop
/usr/share/bash-completion/completions/qvpics
/usr/share/bash-completion/completions/qvpics-cli
/usr/share/doc/qvpics/README.md
/usr/share/doc/qvpics/changelog.gz
/usr/share/doc/qvpics/copyright
/usr/share/icons/hicolor/128x128/apps/example.quorvel.qvpics.png
/usr/share/icons/hicolor/256x256/apps/example.quorvel.qvpics.png
/usr/share/icons/hicolor/48x48/apps/example.quorvel.qvpics.png
/usr/share/icons/hicolor/scalable/apps/example.quorvel.qvpics.svg
/usr/share/locale/en/LC_MESSAGES/qvpics-cli.mo
/usr/share/locale/zh_CN/LC_MESSAGES/qvpics-cli.mo
/usr/share/man/man1/qvpics-cli.1.gz
/usr/share/man/man1/qvpics.1.gz
/usr/share/metainfo/example.quorvel.qvpics.metainfo.xml"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort)
[ "$files" = "$expected" ] || fail "the package's files differ: $(diff <(echo "$expected") <(echo "$files") || true)"
grep -q 'fonts-noto-cjk' <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "fonts-noto-cjk is not recommended"
grep -q 'xdg-utils' <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "xdg-utils is not recommended"
lintian_out=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
grep -q '^E:' <<<"$lintian_out" && fail "lintian: $lintian_out"

echo "== installing $deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  if dpkg-query -W qvpics >/dev/null 2>&1; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq qvpics >/dev/null || true
  fi
}
trap cleanup EXIT

[ "$(qvpics-cli --version)" = "qvpics-cli $version" ] || fail "qvpics-cli --version: $(qvpics-cli --version)"
[ "$(command -v qvpics-cli)" = /usr/bin/qvpics-cli ] || fail "qvpics-cli is not /usr/bin/qvpics-cli"
# The catalogues are found from /usr/bin.
[ "$(LANG=zh_CN.UTF-8 qvpics-cli --bogus 2>&1)" = "qvpics-cli: 未知选项 '--bogus'（参见 qvpics-cli --help）" ] ||
  fail "the installed qvpics-cli does not speak Chinese in zh_CN"

(
  # shellcheck source=../tools/sample/sample_shop.bash
  source tools/sample/sample_shop.bash
  args=()
  for entry in "${connect_to[@]}"; do args+=(--connect-to "$entry"); done
  cd "$work"
  qvpics-cli -q "${args[@]}" --cacert "$sample_cert" "$sample_address"
) || fail "the installed qvpics-cli did not download the sample product"
main=$(find "$work/imgs" -path '*/主图/*' -type f | wc -l)
description=$(find "$work/imgs" -path '*/详情/*' -type f | wc -l)
[ "$main" -gt 0 ] && [ "$description" -gt 0 ] ||
  fail "the sample download saved $main main and $description description pictures"

env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb qvpics --help | grep -q '^Usage: qvpics' ||
  fail "the installed qvpics --help needs a display"
QT_QPA_PLATFORM=offscreen qvpics --screenshot "$work/window.png" && [ -s "$work/window.png" ] ||
  fail "the installed window does not start"

echo "== removing qvpics"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq qvpics >/dev/null
dpkg-query -W qvpics >/dev/null 2>&1 && fail "qvpics is still known to dpkg"
while read -r file; do
  [ -e "$file" ] && fail "$file is left after removal"
done <<<"$expected"
for folder in /usr/share/doc/qvpics; do
  [ -e "$folder" ] && fail "$folder is left after removal"
done

[ "$failed" -eq 0 ] && echo "package: $deb installed, ran and removed cleanly"
exit "$failed"
