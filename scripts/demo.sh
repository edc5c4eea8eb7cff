#!/usr/bin/env bash
# Shows the product working end to end on this machine: sets up, builds the tool and the module,
# makes a sample archive with an installation script from samples/, lists, tests and extracts it
# with the zeb tool, then makes a self-extracting installer and runs it under wine64 the way a
# deployment script would: unattended (/quiet), into a chosen folder, with a log. Nobody has to be
# there: it ends by itself, also on a fresh machine with a fresh wine prefix and no display.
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

# A deployment script as an administrator would write it: no window, a folder of its own, a log,
# and the exit code acted on. `start /wait` makes cmd wait for the installer, a Windows program.
export WINEPREFIX=${WINEPREFIX:-$ROOT/build/$PREFIX}
INSTALLED="$WINEPREFIX/drive_c/Tools/Kolbix Demo"
rm -rf "$INSTALLED"
LOG="$DEMO/install.log"
printf '%s\r\n' \
  '@echo off' \
  'start "" /wait "%~dp0kolbix-demo.exe" /quiet /d="C:\Tools\Kolbix Demo" /log="%~dp0install.log"' \
  'set code=%ERRORLEVEL%' \
  'echo deploy.cmd: kolbix-demo.exe ended with exit code %code%' \
  'exit /b %code%' >"$DEMO/deploy.cmd"
echo "demo: running build/demo/deploy.cmd ($TREE module) under wine:"
sed 's/\r$//; s/^/  /' "$DEMO/deploy.cmd"
status=0
# cmd runs under the same wine as the module, so that both share the prefix.
wine32=0
if [[ $TREE == win32 ]]; then wine32=1; fi
(cd "$DEMO" && ZEB_WINE_32=$wine32 timeout 600 bash "$ROOT/scripts/wine.sh" cmd /c deploy.cmd) || status=$?
echo "demo: the installer's log:"
if [[ -f "$LOG" ]]; then sed 's/\r$//; s/^/  /' "$LOG"; fi
if [[ $status -ne 0 ]]; then
  echo "demo: the unattended install ended with exit code $status (see its log above)" >&2
  exit 1
fi
# Its last line names the exit code the installer ended with.
if ! tail -n 1 "$LOG" | grep -q '^Exit code 0: success'; then
  echo "demo: the log does not end with \"Exit code 0: success\"" >&2
  exit 1
fi

# The Setup program runs once the installer's window has gone, and the installer does not wait
# for it: give it a moment to leave its note.
TRACE="$INSTALLED/installed.txt"
for _ in $(seq 60); do
  if grep -q 'Setup was started with' "$TRACE" 2>/dev/null; then break; fi
  sleep 0.5
done
if [[ ! -f "$TRACE" ]]; then
  echo "demo: the Setup program after-install.cmd left no installed.txt" >&2
  exit 1
fi
echo "demo: what the Setup program noted (installed.txt):"
sed 's/\r$//; s/^/  /' "$TRACE"
grep -q 'installed in C:\\Tools\\Kolbix Demo' "$TRACE" ||
  { echo "demo: the Setup program did not run in the installed folder" >&2; exit 1; }
grep -q '/quiet' "$TRACE" ||
  { echo "demo: the Setup program did not get the installer's switches" >&2; exit 1; }
diff -r -x installed.txt "$INPUT" "$INSTALLED"
echo "demo: installed into C:\\Tools\\Kolbix Demo; the tree equals samples/demo"
