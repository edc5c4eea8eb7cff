#!/usr/bin/env bash
# Remakes text-view-fallback-*.png: the view showing an HTML and a plain comment text under wine64,
# where the browser control never makes a document, so the plain fallback is what shows.
# Needs build/win64 (bash scripts/build.sh win64).
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
B=$ROOT/build/win64
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -DWIN32_LEAN_AND_MEAN -DNOMINMAX -I"$ROOT/src" \
  "$HERE/TextViewShot.cpp" -o "$WORK/shot.exe" -static \
  "$B/libzebview.a" "$B/libzebviewtext.a" "$B/libzebengine.a" \
  -lole32 -loleaut32 -luuid -lshell32 -lcomctl32 -lgdi32 -luser32 -ladvapi32

html='<p><b>Sample Tools 2.0</b> will be installed on this computer.</p>The files are unpacked into the folder below.<br>Press <i>Install</i> to begin, or <a href="http://example.invalid/">read more</a>.<ul><li>Program files<ul><li>Help &amp; samples</li></ul></li><li>Shortcuts</li></ul><script>document.write("never")</script><!-- build 42 -->'
plain=$'Welcome!\r\n\r\nThis archive unpacks a few files. The terms:\r\n1. Use it anywhere.\r\n2. Share it with its notice.\r\n   (a) unchanged, 1 < 2 & 3 > 0'

bash "$ROOT/scripts/wine.sh" "$WORK/shot.exe" "$html" "Z:$WORK/html.bmp"
bash "$ROOT/scripts/wine.sh" "$WORK/shot.exe" "$plain" "Z:$WORK/plain.bmp"
python3 "$HERE/bmp_to_png.py" "$WORK/html.bmp" "$HERE/text-view-fallback-html.png"
python3 "$HERE/bmp_to_png.py" "$WORK/plain.bmp" "$HERE/text-view-fallback-plain.png"
