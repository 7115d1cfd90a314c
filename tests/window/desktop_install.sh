#!/usr/bin/env bash
# A desktop installation into a private prefix: the program, a menu entry that
# desktop-file-validate accepts and whose icon name resolves to the installed
# icons, at the sizes their folders say.
#   desktop_install.sh <build folder>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
passes=0 failures=0
check() {
  if eval "$2"; then echo "ok - $1"; passes=$((passes + 1)); else echo "not ok - $1"; failures=$((failures + 1)); fi
}

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/com.vireta.desktop.desktop"
check "the program is installed" '[ -x "$prefix/bin/vireta" ]'
check "the menu entry is valid" 'desktop-file-validate "$entry"'
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 32 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  check "icon $icon at ${size} px" "file '$png' | grep -q 'PNG image data, $size x $size'"
done
check "scalable icon $icon" "file '$prefix/share/icons/hicolor/scalable/apps/$icon.svg' | grep -q 'SVG'"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
