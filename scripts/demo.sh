#!/usr/bin/env bash
# Shows the product working end to end on this machine: sets up, builds the tool and the module,
# makes a sample archive with an installation script from samples/, lists, tests and extracts it
# with the zeb tool, then makes a self-extracting installer and runs it under wine64 the way a
# user's double click would, with the silent switch so that no one has to press Install.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
DEMO="$ROOT/build/demo"

if [[ "${SKIP_SETUP:-0}" != 1 ]]; then
  bash scripts/setup.sh
fi
# Only what the demo runs: zeb for Linux and the module, the shipped i686 one where 32-bit programs
# run (else wine.sh says why, and the x86_64 one runs under wine64).
TREE=win64 TOOLCHAIN=mingw-x86_64 PREFIX=wineprefix
if bash scripts/wine.sh --can-run-32bit; then TREE=win32 TOOLCHAIN=mingw-i686 PREFIX=wineprefix32; fi
if [[ "${SKIP_BUILD:-0}" != 1 ]]; then
  mkdir -p build
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >build/native.configure.log
  cmake --build build/native --target zeb -j "${JOBS:-2}"
  cmake -S . -B build/$TREE -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/$TOOLCHAIN.cmake" >build/$TREE.configure.log
  cmake --build build/$TREE --target zebsfx -j "${JOBS:-2}"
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

# The installer: the module built beside the tool is the default of -sfx; this one is chosen above.
MODULE="$ROOT/build/$TREE/zebsfx.exe"
INSTALLER="$DEMO/kolbix-demo.exe"
"$ZEB" a -m3 -r -z "$SCRIPT" -sfx "$MODULE" "$INSTALLER" "$INPUT/"
echo "demo: installer $INSTALLER"
"$ZEB" l "$INSTALLER"

# The script's Path puts the files under the program-files folder of the wine prefix.
export WINEPREFIX=${WINEPREFIX:-$ROOT/build/$PREFIX}
INSTALLED="$WINEPREFIX/drive_c/Program Files/Kolbix Demo"
rm -rf "$INSTALLED"
mkdir -p "$DEMO/run"
echo "demo: running kolbix-demo.exe /s ($TREE module) under wine"
(cd "$DEMO/run" && bash "$ROOT/scripts/wine.sh" "$INSTALLER" /s)
echo "demo: the installer ended with exit code 0"
diff -r "$INPUT" "$INSTALLED"
echo "demo: installed into C:\\Program Files\\Kolbix Demo; the tree equals samples/demo"
