#!/usr/bin/env bash
# Renews docs/screenshots: runs the module's dialog tests under wine64 with the pictures kept,
# then compresses them.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
mkdir -p docs/screenshots
ZEB_SCREENSHOT_DIR="Z:$ROOT/docs/screenshots" bash scripts/wine.sh build/win64/tests/zeb_tests.exe \
  --gtest_filter='ModuleRun.Start*:ModuleRun.License*:ModuleRun.Errors*:ModuleRun.Cancel*:ModuleRun.MessageBlock*:DialogRun.*:BrandedInstaller.Resources*'
python3 scripts/compress_png.py docs/screenshots/*.png
