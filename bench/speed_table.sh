#!/usr/bin/env bash
# Where users wait, each figure a ratio against a peer measured in the same run: the two sides
# run alternately RUNS times and the medians are compared, so load from other work on the machine
# falls on both. Wall-clock and CPU (user + system) ratios are both shown; on a busy machine the
# CPU ratio is the steadier one.
#
#   bash bench/speed_table.sh [BUILD_DIR]
#
# BUILD_DIR is a Release tree configured with -DZEB_BUILD_BENCH=ON (default: build/bench, made
# when missing). Sizes in MB: CRYPT_MB (300), STORED_MB (1024), TEXT_MB (20), UNPACK_MB (16);
# RUNS (3). Scratch files go to a temporary folder that is removed at the end. The stored-entry
# row works in memory (/dev/shm) when it has room for the entry four times over: on a disk, when
# the kernel writes back earlier runs' output decides each figure more than either program does.
# That row takes STORED_RUNS (5) rounds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
CRYPT_MB=${CRYPT_MB:-300}
STORED_MB=${STORED_MB:-1024}
TEXT_MB=${TEXT_MB:-20}
UNPACK_MB=${UNPACK_MB:-16}
RUNS=${RUNS:-3}
STORED_RUNS=${STORED_RUNS:-5}

if [[ ! -x "$BUILD/zeb" || ! -x "$BUILD/bench/unpack_bench" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEB_BUILD_BENCH=ON \
    -DZEB_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j "${JOBS:-2}" >/dev/null
BUILD=$(cd "$BUILD" && pwd)  # the rows run in other folders
ZEB=$BUILD/zeb
for tool in openssl cp zstd gzip; do
  command -v "$tool" >/dev/null || { echo "speed_table: $tool not found" >&2; exit 1; }
done

WORK=$(mktemp -d)
STORED=$WORK
if [[ -d /dev/shm ]] &&
  (($(df -Pk /dev/shm | awk 'NR == 2 { print $4 }') > (4 * STORED_MB + 64) * 1024)); then
  STORED=$(mktemp -d /dev/shm/speed_table.XXXXXX)
fi
trap 'rm -rf "$WORK" "$STORED"' EXIT
cd "$WORK"

# Prints "wall cpu" of one run of the command.
Measure() {
  /usr/bin/time -f "%e %U %S" -o "$WORK/.time" "$@" >/dev/null 2>&1 ||
    { echo "speed_table: failed: $*" >&2; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$WORK/.time"
}

Median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Row NAME GOAL PREPARE OURS PEER: PREPARE (untimed) runs before each timed command.
Row() {
  local name=$1 goal=$2 prepare=$3 ours=$4 peer=$5
  : >"$WORK/.ours"
  : >"$WORK/.peer"
  for ((i = 0; i < RUNS; i++)); do
    eval "$prepare"
    Measure bash -c "$ours" >>"$WORK/.ours"
    eval "$prepare"
    Measure bash -c "$peer" >>"$WORK/.peer"
  done
  local ow oc pw pc
  ow=$(cut -d' ' -f1 "$WORK/.ours" | Median)
  oc=$(cut -d' ' -f2 "$WORK/.ours" | Median)
  pw=$(cut -d' ' -f1 "$WORK/.peer" | Median)
  pc=$(cut -d' ' -f2 "$WORK/.peer" | Median)
  awk -v n="$name" -v g="$goal" -v ow="$ow" -v oc="$oc" -v pw="$pw" -v pc="$pc" 'BEGIN {
    printf "| %-44s | %6.2fx | %6.2fx | %-8s | %7.2f s / %7.2f s |\n", n, ow / pw, (pc > 0 ? oc / pc : 0), g, ow, pw }'
}

echo "preparing data ..." >&2
head -c $((CRYPT_MB << 20)) /dev/urandom >crypt.bin
head -c $((STORED_MB << 20)) /dev/urandom >"$STORED/big.bin"
(cd "$STORED" && "$ZEB" a -m0 stored.zeb big.bin >/dev/null)
# Text: documentation, licences and headers of this machine, repeated if short.
find /usr/share/doc /usr/share/common-licenses /usr/include -type f \
  \( -name '*.txt' -o -name copyright -o -name '*.h' -o -name 'README*' \) -size -2M 2>/dev/null |
  sort | xargs cat 2>/dev/null | head -c $((TEXT_MB << 20)) >text.txt || true
while [[ $(stat -c %s text.txt) -lt $((TEXT_MB << 20)) ]]; do
  cat "$ROOT"/src/*/*.cpp >>text.txt
done
truncate -s $((TEXT_MB << 20)) text.txt
# -m5 takes the context model for text whenever it packs smaller; -mp- keeps it on LZ, so that
# the LZ decoder is measured at the level whose stream is the hardest for it (long distances,
# more repeated-distance items). The model's row is there for information.
"$ZEB" a -m5 -mp- text5.zeb text.txt >/dev/null
"$ZEB" a -m5 text5ppm.zeb text.txt >/dev/null
"$ZEB" a -m4 text4.zeb text.txt >/dev/null
zstd -q -19 -f text.txt -o text.zst

echo "| work (ours vs peer)                          |  wall  |  CPU   | goal     | medians, ours / peer     |"
echo "|----------------------------------------------|--------|--------|----------|--------------------------|"
Row "zeb a -m0 -p, ${CRYPT_MB} MB vs openssl enc -aes-128-cbc" "<= 1.5x" "rm -f enc.zeb crypt.enc" \
  "'$ZEB' a -m0 -p secret enc.zeb crypt.bin" \
  "openssl enc -aes-128-cbc -pbkdf2 -pass pass:secret -in crypt.bin -out crypt.enc"
where="on disk"
[[ $STORED == /dev/shm/* ]] && where="in memory"
RUNS=$STORED_RUNS Row "zeb x, ${STORED_MB} MB stored vs cp, $where" "<= 1.25x" \
  "rm -rf '$STORED/out' '$STORED/copy.bin'; mkdir '$STORED/out'" \
  "cd '$STORED' && '$ZEB' x -y stored.zeb out" "cp '$STORED/big.bin' '$STORED/copy.bin'"
rm -rf "$STORED/out" "$STORED/copy.bin" "$STORED/big.bin" "$STORED/stored.zeb"
Row "zeb x of -m5 -mp- (LZ) text vs zstd -d -19" "<= 1.0x" "rm -rf out5 text.out; mkdir out5" \
  "'$ZEB' x -y text5.zeb out5" "zstd -q -d -f text.zst -o text.out"
Row "zeb x of -m4 (LZ) text vs zstd -d" "<= 1.0x" "rm -rf out4 text.out; mkdir out4" \
  "'$ZEB' x -y text4.zeb out4" "zstd -q -d -f text.zst -o text.out"
Row "zeb x of -m5 text (text model) vs zstd -d" "info" "rm -rf out5p text.out; mkdir out5p" \
  "'$ZEB' x -y text5ppm.zeb out5p" "zstd -q -d -f text.zst -o text.out"
Row "zeb a -m3 vs gzip -9, ${TEXT_MB} MB text" "<= 1.5x" "rm -f m3.zeb text.gz" \
  "'$ZEB' a -m3 m3.zeb text.txt" "gzip -9 -c text.txt > text.gz"
"$ZEB" a -m3 m3.zeb text.txt >/dev/null
gzip -9 -c text.txt >text.gz
m3=$(stat -c %s m3.zeb)
gz=$(stat -c %s text.gz)
awk -v a="$m3" -v b="$gz" 'BEGIN {
  printf "| %-44s | %5.1f %% smaller than gzip -9 (goal >= 10 %%): %d vs %d bytes |\n", "  -m3 output size", 100 * (1 - a / b), a, b }'

# In-process figures from the bench programs, each beside its peer in the same run.
"$BUILD/bench/unpack_bench" "$UNPACK_MB" >unpack.txt
awk '/^UnpackEngine \(LZ\)/ { ours = $(NF-3) } /^zlib inflate/ { peer = $(NF-3) }
  END { printf "| %-44s | %6.2fx the speed (goal >= 1.0x): %.1f vs %.1f MB/s |\n", "UnpackEngine vs zlib inflate, in memory", ours / peer, ours, peer }' unpack.txt
"$BUILD/bench/crypt_bench" >crypt.txt
awk '/127 characters/ && / v36 / { for (i = 1; i <= NF; i++) if ($i == "ratio") r = $(i + 1) }
  END { printf "| %-44s | %6.2fx | (in process)    | <= 1.5x  |\n", "key derivation v36, 127 chars vs SHA-1", r }' crypt.txt
# The maker's encryption stage (a second thread) beside encrypting on the packer's own thread.
"$BUILD/bench/encrypt_stage_bench" crypt.bin text.txt "$RUNS"
