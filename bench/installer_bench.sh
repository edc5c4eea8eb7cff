#!/usr/bin/env bash
# An installer's payload packed by zeb and by its peers, in one run: archive size, time and peak
# memory of making it and of extracting it, every extracted tree compared with the payload byte
# for byte (also the one the module extracts under wine, when a module is given).
#
#   bash bench/installer_bench.sh [ZEB] [MODULE]
#
# ZEB defaults to build/native/zeb, MODULE to build/win64/zebsfx.exe (skipped when missing).
# The payload is made from this machine's files: every tenth Windows program of wine's
# x86_64-windows and i386-windows folders (in name order) and the first DOC_FILES (1891) files of
# /usr/share/doc. TEXT_MB (20) of documentation, licences and headers make the text rows.
# RUNS (1) rounds run every maker in turn; the figures are medians. `zeb x` with and without its
# writer thread is compared after the table (XRUNS rounds, on disk and on tmpfs). The two-core rows run under
# `taskset -c CORES` (0,1), -mt1 and -mt2 alternating. Scratch files go to a temporary folder
# that is removed at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZEB=$(realpath "${1:-$ROOT/build/native/zeb}")
MODULE=${2:-$ROOT/build/win64/zebsfx.exe}
RUNS=${RUNS:-1}
DOC_FILES=${DOC_FILES:-1891}
TEXT_MB=${TEXT_MB:-20}
CORES=${CORES:-0,1}
for tool in xz zstd gzip tar taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "installer_bench: $tool not found" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK" "/dev/shm/zeb-bench-$$"' EXIT
cd "$WORK"

# ---- the payload ----
source "$ROOT/bench/payload.sh"
MakeInstallerPayload payload "$DOC_FILES"
mv payload.pe.list pe.list
mv payload.doc.list doc.list
(cd payload && tar cf ../payload.tar .)
files=$(find payload -type f | wc -l)
bytes=$(du -sb payload | cut -f1)
echo "payload: $files files, $((bytes / 1000000)) MB ($(wc -l <pe.list) programs, $(wc -l <doc.list) documentation files), $(nproc) cores"

# Runs a command, appending "wall_s peak_kb" to the file named first.
Measure() {
  local into=$1
  shift
  /usr/bin/time -f "%e %M" -o "$WORK/.time" bash -c "$*" >/dev/null 2>"$WORK/.err" ||
    { echo "installer_bench: failed: $*" >&2; cat "$WORK/.err" >&2; exit 1; }
  tail -n 1 "$WORK/.time" >>"$into"
}
# The same with the wall time in milliseconds' resolution: differences of a few per cent in
# runs of half a second are what the extraction rows compare.
MeasureFine() {
  local into=$1 start end
  shift
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$WORK/.time" bash -c "$*" >/dev/null 2>"$WORK/.err" ||
    { echo "installer_bench: failed: $*" >&2; cat "$WORK/.err" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(echo "($end - $start) / 1000000000" | bc -l) $(tail -n 1 "$WORK/.time")" >>"$into"
}
Median() {  # column $2 of file $1
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

# name | command making out/NAME.ext from payload/ | extension | extraction command into x/
declare -a NAMES MAKE EXT UNPACK
Row() { NAMES+=("$1"); MAKE+=("$2"); EXT+=("$3"); UNPACK+=("$4"); }
Z="'$ZEB'"
for level in "-m3" "-m5" "-m5 -s"; do
  for threads in 1 all; do
    mt=$([[ $threads == all ]] && echo "" || echo "-mt1")
    name="zeb a $level${mt:+ $mt}"
    [[ $threads == all ]] && name="$name (all cores)"
    Row "$name" "cd payload && $Z a -q -r -ow $level $mt OUT ." zeb "$Z x -q -y OUT x"
  done
done
Row "xz --x86 --lzma2=preset=9e" "xz -c -T1 --x86 --lzma2=preset=9e payload.tar >OUT" xz \
  "xz -dc OUT | tar xf - -C x"
Row "xz --x86 --lzma2=preset=6,dict=4MiB" "xz -c -T1 --x86 --lzma2=preset=6,dict=4MiB payload.tar >OUT" \
  xz "xz -dc OUT | tar xf - -C x"
Row "zstd -19 --long -T0" "zstd -q -19 --long -T0 -c payload.tar >OUT" zst \
  "zstd -q -d --long -c OUT | tar xf - -C x"
Row "gzip -9" "gzip -9 -c payload.tar >OUT" gz "gzip -dc OUT | tar xf - -C x"

mkdir -p out
for ((run = 0; run < RUNS; run++)); do
  for i in "${!NAMES[@]}"; do
    out="out/$i.${EXT[$i]}"
    rm -f "$out"
    Measure "make.$i" "${MAKE[$i]//OUT/$WORK/$out}"
    rm -rf x && mkdir x
    Measure "unpack.$i" "cd '$WORK' && ${UNPACK[$i]//OUT/$WORK/$out}"
    # Every tree extracted must be the payload, byte for byte.
    diff -r payload x >/dev/null || { echo "installer_bench: ${NAMES[$i]}: extracted tree differs" >&2; exit 1; }
  done
done

xz_size=$(stat -c %s "out/$((${#NAMES[@]} - 4)).xz")
printf '\n%-38s %12s %8s %9s %9s %9s %9s\n' "maker" "archive" "vs 9e" "pack s" "pack MB" "unpack s" "unpack MB"
for i in "${!NAMES[@]}"; do
  size=$(stat -c %s "out/$i.${EXT[$i]}")
  printf '%-38s %12d %7.3fx %9.2f %9.0f %9.2f %9.0f\n' "${NAMES[$i]}" "$size" \
    "$(echo "$size / $xz_size" | bc -l)" "$(Median "make.$i" 1)" "$(echo "$(Median "make.$i" 2) / 1024" | bc -l)" \
    "$(Median "unpack.$i" 1)" "$(echo "$(Median "unpack.$i" 2) / 1024" | bc -l)"
done

# ---- extraction: the writer thread against direct writes ----
# The same zeb, alternating: `zeb x` as it is (the decoder goes on while a thread of its own
# writes) and with ZEB_DIRECT_WRITES=1 (every byte written by the decoding thread), XRUNS (5)
# rounds, into the scratch folder (TMPDIR's file system) and into /dev/shm when there is one.
XRUNS=${XRUNS:-5}
targets=("$WORK/xt")
[[ -d /dev/shm && -w /dev/shm ]] && targets+=("/dev/shm/zeb-bench-$$")
echo
echo "zeb x with the writer thread against direct writes (medians of $XRUNS alternating runs, trees compared)"
for target in "${targets[@]}"; do
  fs=$(df -T "$(dirname "$target")" | awk 'NR == 2 { print $2 }')
  for level in "-m3" "-m5" "-m5 -s"; do
    for i in "${!NAMES[@]}"; do [[ ${NAMES[$i]} == "zeb a $level (all cores)" ]] && break; done
    rm -f xt.thread xt.direct
    for ((run = 0; run < XRUNS; run++)); do
      for mode in thread direct; do
        rm -rf "$target" && mkdir -p "$target"
        direct=$([[ $mode == direct ]] && echo 1 || echo 0)
        MeasureFine "xt.$mode" "ZEB_DIRECT_WRITES=$direct $Z x -q -y '$WORK/out/$i.zeb' '$target'"
        diff -r payload "$target" >/dev/null || { echo "installer_bench: zeb x $mode: extracted tree differs" >&2; exit 1; }
      done
    done
    printf '  %-6s %-8s thread %6.3f s  direct %6.3f s  = %.3fx   peak %s / %s MB\n' "$fs" "$level" \
      "$(Median xt.thread 1)" "$(Median xt.direct 1)" "$(echo "$(Median xt.thread 1) / $(Median xt.direct 1)" | bc -l)" \
      "$(($(Median xt.thread 2) / 1024))" "$(($(Median xt.direct 2) / 1024))"
  done
  rm -rf "$target"
done

# ---- two cores: the same archive, in how much of the single-thread time ----
echo
echo "on two cores (taskset -c $CORES): -mt2 against -mt1, same bytes expected"
for level in "-m3" "-m5 -s"; do
  rm -f two.1 two.2
  for ((run = 0; run < RUNS; run++)); do
    for t in 1 2; do
      Measure "two.$t" "cd payload && taskset -c $CORES $Z a -q -r -ow $level -mt$t '$WORK/two$t.zeb' ."
    done
  done
  one=$(Median two.1 1)
  two=$(Median two.2 1)
  s1=$(stat -c %s two1.zeb)
  s2=$(stat -c %s two2.zeb)
  same=$(cmp -s two1.zeb two2.zeb && echo "same bytes" || echo "DIFFERENT BYTES")
  printf '  zeb a %-8s -mt1 %7.2f s  -mt2 %7.2f s  = %.2fx   sizes %d / %d (%s)\n' "$level" "$one" "$two" \
    "$(echo "$two / $one" | bc -l)" "$s1" "$s2" "$same"
done

# ---- text ----
echo
find /usr/share/doc /usr/share/common-licenses /usr/include -type f \
  \( -name '*.txt' -o -name copyright -o -name '*.h' -o -name 'README*' \) 2>/dev/null |
  sort | xargs cat 2>/dev/null | head -c $((TEXT_MB << 20)) >text.txt || true
rm -f text.make text.xz.make
for ((run = 0; run < RUNS; run++)); do
  Measure text.make "$Z a -q -ow -m5 '$WORK/text.zeb' '$WORK/text.txt'"
  Measure text.xz.make "xz -9 -T1 -c '$WORK/text.txt' >'$WORK/text.xz'"
done
ts=$(stat -c %s text.zeb)
xs=$(stat -c %s text.xz)
printf '%d MB of text: zeb a -m5 %d bytes in %.2f s, xz -9 %d bytes in %.2f s: %.3fx the size in %.2fx the time\n' \
  "$TEXT_MB" "$ts" "$(Median text.make 1)" "$xs" "$(Median text.xz.make 1)" "$(echo "$ts / $xs" | bc -l)" \
  "$(echo "$(Median text.make 1) / $(Median text.xz.make 1)" | bc -l)"

# ---- the module ----
if [[ -f "$MODULE" ]]; then
  echo
  (cd payload && "$ZEB" a -q -r -ow -m5 -s -sfx "$MODULE" "$WORK/setup.exe" .)
  rm -rf m && mkdir m
  start=$(date +%s.%N)
  (cd m && bash "$ROOT/scripts/wine.sh" "$WORK/setup.exe" /s) >/dev/null 2>&1 ||
    { echo "installer_bench: the module failed to extract" >&2; exit 1; }
  end=$(date +%s.%N)
  if diff -r payload m >/dev/null; then verdict="byte for byte"; else verdict="DIFFERS"; fi
  printf 'module %s under wine (-m5 -s installer, %d bytes): extracted in %.2f s, %s\n' \
    "$(basename "$MODULE")" "$(stat -c %s setup.exe)" "$(echo "$end - $start" | bc -l)" "$verdict"
  [[ $verdict == "byte for byte" ]] || exit 1
fi
