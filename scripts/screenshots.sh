#!/usr/bin/env bash
# Renews docs/screenshots: runs the module's dialog tests under wine64 with the pictures kept,
# then compresses them.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
mkdir -p docs/screenshots
ZEB_SCREENSHOT_DIR="Z:$ROOT/docs/screenshots" bash scripts/wine.sh build/win64/tests/zeb_tests.exe \
  --gtest_filter='ModuleRun.Start*:ModuleRun.License*:ModuleRun.Errors*:ModuleRun.Cancel*:ModuleRun.MessageBlock*:DialogRun.*:BrandedInstaller.Resources*'
# The Cyrillic start dialog is shown with its title: for that picture wine draws the window frames
# itself, which no window manager does under the virtual X server.
frames() { bash scripts/wine.sh reg "$1" 'HKCU\Software\Wine\X11 Driver' /v Decorated "${@:2}" /f >/dev/null; }
frames add /d N
trap 'frames delete' EXIT
ZEB_SCREENSHOT_DIR="Z:$ROOT/docs/screenshots" bash scripts/wine.sh build/win64/tests/zeb_tests.exe \
  --gtest_filter='UnicodeRun.ScriptTexts*'
python3 scripts/compress_png.py docs/screenshots/*.png
