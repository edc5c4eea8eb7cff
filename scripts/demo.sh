#!/usr/bin/env bash
# Shows the product working end to end on this machine: sets up, builds, makes a sample archive
# with an installation script from samples/, lists, tests and extracts it with the zeb tool, and
# makes a self-extracting installer when the 32-bit build has produced the module.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
DEMO="$ROOT/build/demo"

if [[ "${SKIP_SETUP:-0}" != 1 ]]; then
  bash scripts/setup.sh
fi
if [[ "${SKIP_BUILD:-0}" != 1 ]]; then
  bash scripts/build.sh native win64 win32
fi

ZEB="$ROOT/build/native/zeb"
if [[ ! -x "$ZEB" ]]; then
  echo "demo: build/native/zeb was not built (the command-line tool is not in the tree yet)" >&2
  exit 1
fi

# Sample content: samples/demo (text, a nested folder) with samples/demo-script.txt as the
# installation script in the archive comment.
rm -rf "$DEMO"
mkdir -p "$DEMO"
INPUT="$ROOT/samples/demo"
SCRIPT="$ROOT/samples/demo-script.txt"
ARCHIVE="$DEMO/sample.zeb"

# ---- HOOK: sample archive ------------------------------------------------------------------
# make_sample_archive writes $ARCHIVE from $INPUT; "$INPUT/" stores what is inside the folder,
# so the installer puts readme.txt straight into the destination.
make_sample_archive() {
  "$ZEB" a -m3 -r -z "$SCRIPT" "$ARCHIVE" "$INPUT/"
}
# ---- end of hook ----------------------------------------------------------------------------

if ! make_sample_archive || [[ ! -f "$ARCHIVE" ]]; then
  echo "demo: could not create $ARCHIVE (see the hook in scripts/demo.sh)" >&2
  exit 1
fi

echo "demo: listing $ARCHIVE"
"$ZEB" l "$ARCHIVE"
echo "demo: its script"
"$ZEB" c "$ARCHIVE"
echo "demo: testing $ARCHIVE"
"$ZEB" t "$ARCHIVE"
echo "demo: extracting into $DEMO/extracted"
"$ZEB" x "$ARCHIVE" "$DEMO/extracted"
diff -r "$INPUT" "$DEMO/extracted"
echo "demo: the extracted tree equals samples/demo"

# An installer needs the module; it is made only where the 32-bit build produced one.
MODULE=$(find "$ROOT/build/win32" -name zebsfx.exe -print -quit 2>/dev/null || true)
if [[ -n "$MODULE" ]]; then
  INSTALLER="$DEMO/kolbix-demo.exe"
  "$ZEB" a -m3 -r -z "$SCRIPT" -sfx "$MODULE" "$INSTALLER" "$INPUT/"
  echo "demo: installer $INSTALLER"
  "$ZEB" l "$INSTALLER"
else
  echo "demo: no zebsfx.exe in build/win32 yet: the installer step is skipped"
fi
