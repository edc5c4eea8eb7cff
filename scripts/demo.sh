#!/usr/bin/env bash
# Shows the product working end to end on this machine: sets up, builds, makes a sample archive
# and lists it with the zeb tool. (Building a self-extracting installer from it and running it
# under wine comes next.)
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

# Sample content: a small tree with text, a binary file and a nested folder.
rm -rf "$DEMO"
mkdir -p "$DEMO/input/docs/nested"
printf 'Kolbix SFX demo\n' >"$DEMO/input/readme.txt"
for i in $(seq 1 200); do echo "line $i of a compressible text file"; done >"$DEMO/input/docs/lines.txt"
head -c 4096 /dev/urandom >"$DEMO/input/docs/nested/random.bin"
ARCHIVE="$DEMO/sample.zeb"

# ---- HOOK: sample archive ------------------------------------------------------------------
# make_sample_archive writes $ARCHIVE from $DEMO/input. It uses `zeb a` once the tool can create
# archives; replace the body if the archive comes from elsewhere (the test-side writer, say).
make_sample_archive() {
  (cd "$DEMO/input" && "$ZEB" a "$ARCHIVE" readme.txt docs)
}
# ---- end of hook ----------------------------------------------------------------------------

if ! make_sample_archive || [[ ! -f "$ARCHIVE" ]]; then
  echo "demo: could not create $ARCHIVE (see the hook in scripts/demo.sh)" >&2
  exit 1
fi

echo "demo: listing $ARCHIVE"
"$ZEB" l "$ARCHIVE"
