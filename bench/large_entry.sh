#!/usr/bin/env bash
# Entries past 4 GiB for real: packs one large file (and a solid set of files in one stream,
# -s=1, that passes 4 GiB in total) with zeb, tests the archives, extracts them and compares the
# bytes. Prints each row's sizes, times and PASS or FAIL; exits non-zero when a row failed.
#
#   bash bench/large_entry.sh [ZEB]
#
# ZEB is the tool to run (default build/native/zeb). Sizes in MiB: ENTRY_MB (4200) for the single
# file, SOLID_MB (1500) for each of the three solid files (0 leaves that row out); METHODS ("3")
# the methods of the single file: a level 0 to 5 (0 for the stored peer) or p for the text model
# (-mp). The data are distinct 1 MiB blocks, each one 8-byte value
# repeated: blocks of fixed-width records, which -m3 gives Delta filters, so the LZ stream, its
# filter records and its 32-bit stream positions are all exercised while the archive stays
# small. Scratch files (the inputs and up to one extracted copy, about 9 GB with the defaults) go
# to a temporary folder under TMPDIR that is removed at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZEB=$(realpath "${1:-$ROOT/build/native/zeb}")
ENTRY_MB=${ENTRY_MB:-4200}
SOLID_MB=${SOLID_MB:-1500}
METHODS=${METHODS:-3}
[[ -x "$ZEB" ]] || { echo "large_entry: no tool at $ZEB (build it first)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# Blocks FIRST.. of MB MiB, each an 8-byte value (from the block number) repeated.
Generate() {
  python3 - "$1" "$2" "$3" <<'EOF'
import struct, sys
path, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "wb") as out:
    for block in range(first, first + count):
        value = ((block + 1) * 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        out.write(struct.pack("<Q", value) * (1 << 17))
EOF
}

# Seconds the command took (its output discarded); empty when it failed.
Timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$WORK/.stderr" || { cat "$WORK/.stderr" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

failed=0
# Row NAME ARCHIVE SWITCHES INPUTS...: packs, tests, extracts into out/ and compares.
Row() {
  local name=$1 archive=$2 switches=$3
  shift 3
  local pack test extract result=PASS
  rm -f "$archive"
  pack=$(Timed "$ZEB" a -q $switches "$archive" "$@") || result="FAIL (a)"
  test=$(Timed "$ZEB" t -q "$archive") || result="FAIL (t)"
  rm -rf out
  extract=$(Timed "$ZEB" x -q "$archive" out) || result="FAIL (x)"
  for input in "$@"; do
    cmp -s "$input" "out/$input" || { result="FAIL (bytes of $input differ)"; break; }
  done
  rm -rf out
  local total=0
  for input in "$@"; do total=$((total + $(stat -c %s "$input"))); done
  printf '%-28s %14d %12d %8s %8s %8s  %s\n' "$name" "$total" "$(stat -c %s "$archive")" \
    "${pack:--}" "${test:--}" "${extract:--}" "$result"
  [[ $result == PASS ]] || failed=1
  rm -f "$archive"
}

echo "large_entry: generating ${ENTRY_MB} MiB and 3 x ${SOLID_MB} MiB of input" >&2
Generate big.bin 0 "$ENTRY_MB"
if ((SOLID_MB > 0)); then
  Generate s1.bin 100000 "$SOLID_MB"
  Generate s2.bin 200000 "$SOLID_MB"
  Generate s3.bin 300000 "$SOLID_MB"
fi

printf '%-28s %14s %12s %8s %8s %8s  %s\n' "row" "input bytes" "archive" "a (s)" "t (s)" \
  "x (s)" "result"
for method in $METHODS; do
  Row "one file, -m$method" big.zeb "-m$method" big.bin
done
((SOLID_MB == 0)) || Row "3 files solid, -s=1 -m3" solid.zeb "-s=1 -m3" s1.bin s2.bin s3.bin
exit $failed
