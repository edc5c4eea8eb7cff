#!/usr/bin/env bash
# The module's silent install beside the tool's extraction of the same installer, under the same
# wine: `setup.exe /s` against `zeb.exe x -q -y setup.exe`, run alternately, every extracted tree
# compared with the payload byte for byte. Prints a table per wine with the medians, their ratio
# and the module's time beyond the tool's per entry.
#
#   bash bench/module_speed.sh [ZEB]
#
# ZEB (build/native/zeb) makes the installers; the modules and zeb.exe come from build/win64 (run
# under wine64) and build/win32 (run under 32-bit wine, where this machine runs it). Installers:
#   - the installer payload of bench/payload.sh (wine's programs and /usr/share/doc) at -m5 with
#     SOLID (-s: solid groups by kind; -s=1 packs one stream), and the same at -m3;
#   - 286 small text files at -m3;
#   - one small file: the fixed cost of starting either program, for reading the rows above.
# Beside them, the same fixed cost for programs that do nothing (bench/empty_program.c, built with
# the mingw compilers): a windowed one with a hidden dialog, as a silent installer is, against a
# console one, as the tool is. Their difference is what wine charges any windowed program.
# RUNS (5) alternating runs of each pair; both programs run pinned to CORES (2,3) with their wine
# server. WINES ("64 32") chooses the wines. The tool runs with -q: listing every file through
# wine's console costs it about 2 ms a line, which would flatter the module. The wine desktop is
# kept up for the whole run by a waiting program, as a user's desktop is: otherwise the first
# window of a run pays for starting wine's desktop process, which the console tool never does.
# Scratch files go to a temporary folder that is removed at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZEB=$(realpath "${1:-$ROOT/build/native/zeb}")
RUNS=${RUNS:-5}
CORES=${CORES:-2,3}
SOLID=${SOLID:--s}
WINES=${WINES:-64 32}
source "$ROOT/scripts/probe32.sh"
source "$ROOT/bench/payload.sh"
for tool in taskset Xvfb /usr/lib/wine/wineserver; do
  command -v "$tool" >/dev/null || { echo "module_speed: $tool not found" >&2; exit 1; }
done
[[ -x "$ZEB" ]] || { echo "module_speed: no tool at $ZEB (build it first)" >&2; exit 2; }

WORK=$(mktemp -d)
KEEPERS=()
XVFB=
Cleanup() {
  local pid
  for pid in "${KEEPERS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${KEEPERS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ -n "$XVFB" ]]; then kill "$XVFB" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap Cleanup EXIT
cd "$WORK"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mshtml=;mscoree=;winemenubuilder.exe=d"
if [[ -z "${DISPLAY:-}" ]]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$WORK/display" >/dev/null 2>&1 &
  XVFB=$!
  for _ in $(seq 100); do [[ -s "$WORK/display" ]] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$WORK/display")
fi

# ---- the payloads and their installers ----
MakeInstallerPayload payload
MakeSmallTextPayload small
mkdir one && echo "one small file" >one/readme.txt
payload_files=$(find payload -type f | wc -l)
payload_mb=$(($(du -sb payload | cut -f1) / 1000000))
payload_name="$payload_mb MB payload ($(wc -l <payload.pe.list) PE files, $(wc -l <payload.doc.list) text files)"

# name | payload folder | options of zeb a
declare -a NAMES TREES OPTIONS
Row() { NAMES+=("$1"); TREES+=("$2"); OPTIONS+=("$3"); }
Row "$payload_name, -m5 $SOLID" payload "-m5 $SOLID"
Row "the same, -m3" payload "-m3"
Row "$(find small -type f | wc -l) small text files, -m3" small "-m3"
Row "one small file, -m3 (start-up)" one "-m3"

# The empty programs, for each wine.
for bits in $WINES; do
  compiler=$([[ $bits == 64 ]] && echo x86_64 || echo i686)-w64-mingw32-gcc
  command -v "$compiler" >/dev/null || { echo "module_speed: $compiler not found" >&2; exit 1; }
  "$compiler" -O2 "$ROOT/bench/empty_program.c" -o "empty-console$bits.exe"
  "$compiler" -O2 -DWITH_DIALOG -mwindows "$ROOT/bench/empty_program.c" -o "empty-window$bits.exe" -lcomctl32
done

Median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Times a command in a new empty folder OUT, in microseconds appended to the file INTO; the
# folder must then hold the payload TREE.
Timed() {
  local into=$1 out=$2 tree=$3 start end status=0
  shift 3
  rm -rf "$out" && mkdir "$out"
  start=$(date +%s%N)
  (cd "$out" && taskset -c "$CORES" "$@" </dev/null >/dev/null 2>&1) || status=$?
  end=$(date +%s%N)
  [[ $status -eq 0 ]] || { echo "module_speed: exit code $status from: $*" >&2; exit 1; }
  diff -r "$tree" "$out" >/dev/null || { echo "module_speed: $* extracted a tree that differs" >&2; exit 1; }
  echo $(((end - start) / 1000)) >>"$into"
}

# Times a command that extracts nothing, in microseconds appended to the file INTO.
TimedEmpty() {
  local into=$1 start end status=0
  shift
  start=$(date +%s%N)
  taskset -c "$CORES" "$@" </dev/null >/dev/null 2>&1 || status=$?
  end=$(date +%s%N)
  [[ $status -eq 0 ]] || { echo "module_speed: exit code $status from: $*" >&2; exit 1; }
  echo $(((end - start) / 1000)) >>"$into"
}

RunWine() {
  local bits=$1 wine prefix build
  build=$ROOT/build/win$bits
  if [[ $bits == 32 ]]; then
    if ! wine32_ready; then
      echo "32-bit wine: skipped ($PROBE32_WHY)"
      return
    fi
    wine=$WINE32_LOADER prefix=${WINEPREFIX32:-$ROOT/build/wineprefix32}
  else
    wine=/usr/lib/wine/wine64 prefix=${WINEPREFIX64:-$ROOT/build/wineprefix}
  fi
  for program in zebsfx.exe zeb.exe; do
    [[ -f "$build/$program" ]] || { echo "module_speed: no $build/$program (build win$bits)" >&2; exit 2; }
  done
  # wine.sh creates the prefix on first use.
  bash "$ROOT/scripts/wine.sh" "$build/zeb.exe" >/dev/null 2>&1 || true
  export WINEPREFIX=$prefix
  # Named by its path, the program runs in the process started here (by name, wine would start
  # it through a launcher that leaves it running when the launcher is ended).
  taskset -c "$CORES" "$wine" 'C:\windows\system32\notepad.exe' >/dev/null 2>&1 &
  KEEPERS+=($!)
  sleep 2

  local i
  for i in "${!NAMES[@]}"; do
    (cd "${TREES[$i]}" && "$ZEB" a -q -r -ow ${OPTIONS[$i]} -sfx "$build/zebsfx.exe" "$WORK/setup$i.exe" .)
  done
  local load_before load_after
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  for i in "${!NAMES[@]}"; do
    rm -f "module.$i" "tool.$i"
    for ((run = 0; run < RUNS; run++)); do
      Timed "module.$i" out "${TREES[$i]}" "$wine" "$WORK/setup$i.exe" /s
      Timed "tool.$i" out "${TREES[$i]}" "$wine" "$build/zeb.exe" x -q -y "$WORK/setup$i.exe"
    done
  done
  rm -f empty-window.times empty-console.times
  for ((run = 0; run < RUNS; run++)); do
    TimedEmpty empty-window.times "$wine" "$WORK/empty-window$bits.exe"
    TimedEmpty empty-console.times "$wine" "$WORK/empty-console$bits.exe"
  done
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)

  echo
  echo "wine$bits ($("$wine" --version)), $(basename "$build")/zebsfx.exe $(stat -c %s "$build/zebsfx.exe") bytes;" \
    "medians of $RUNS alternating runs on cores $CORES; load average $load_before before, $load_after after"
  printf '| %-58s | %7s | %12s | %13s | %13s | %6s | %15s |\n' "archive in the installer" entries \
    "installer" "setup.exe /s" "zeb.exe x" ratio "beyond, a file"
  printf '|%s|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "---------" "--------------" \
    "---------------" "---------------" "--------" "-----------------"
  for i in "${!NAMES[@]}"; do
    local module tool entries
    module=$(Median "module.$i")
    tool=$(Median "tool.$i")
    entries=$(find "${TREES[$i]}" -type f | wc -l)
    awk -v name="${NAMES[$i]}" -v n="$entries" -v size="$(stat -c %s "setup$i.exe")" -v m="$module" -v t="$tool" 'BEGIN {
      printf "| %-58s | %7d | %12d | %11.3f s | %11.3f s | %5.2fx | %12.3f ms |\n", name, n, size, m / 1e6,
        t / 1e6, m / t, (m - t) / 1e3 / n }'
  done
  awk -v w="$(Median empty-window.times)" -v c="$(Median empty-console.times)" 'BEGIN {
    printf "empty programs: windowed with a hidden dialog %.3f s, console %.3f s: %.0f ms for being windowed\n",
      w / 1e6, c / 1e6, (w - c) / 1e3 }'
}

echo "payload: $payload_files files, $payload_mb MB; $(nproc) cores"
for bits in $WINES; do RunWine "$bits"; done
