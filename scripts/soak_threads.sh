#!/usr/bin/env bash
# Makes archives of a few hundred mixed files on several threads again and again, with each kind
# of encryption and layout, and checks every one by extracting it and comparing it with its
# source. A fault that shows once in many runs (threads sharing state they must not) shows here.
#
#   bash scripts/soak_threads.sh [ROUNDS] [ZEB]
#
# ROUNDS (default 20) runs of every case; ZEB defaults to build/native/zeb (a build with
# -fsanitize=thread works too: see "Builds" in the README). THREADS (default 8) is -mt; FILES
# (default 300) the number of files. Ends with "N passed, M failed" and exits non-zero on a failure;
# the first failing archive and its output stay in the work folder, which is named.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROUNDS=${1:-20}
ZEB=${2:-$ROOT/build/native/zeb}
[[ $ZEB == /* ]] || ZEB=$PWD/$ZEB  # the runs pack from inside the source folder
THREADS=${THREADS:-8}
FILES=${FILES:-300}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zeb-soak.XXXXXX")

# Text, programs, random and empty files, a few larger than the 1 MiB encryption slot and the
# 4 MiB an entry keeps in memory, in a few folders: every path of the packer.
python3 - "$WORK/src" "$FILES" <<'EOF'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(29)
words = "archive block entry header salt stream window volume folder setup kolbix data".split()
for i in range(count):
    folder = os.path.join(root, "dir%d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    kind = i % 5
    if kind == 0:
        size = rng.randrange(0, 40000)
        data = " ".join(rng.choice(words) for _ in range(size // 6)).encode()
    elif kind == 1:
        data = b"MZ" + bytes(rng.randrange(0, 16) for _ in range(rng.randrange(0, 30000)))
    elif kind == 2:
        data = os.urandom(rng.randrange(0, 20000))
    elif kind == 3:
        data = b"" if i % 3 == 0 else b"x" * rng.randrange(1, 64)
    else:
        data = (" ".join(rng.choice(words) for _ in range(rng.randrange(1, 4000)))).encode() * 3
    if i % 97 == 5:
        data = os.urandom(rng.randrange(1 << 20, 5 << 20))
    with open(os.path.join(folder, "file%04d.%s" % (i, "txt" if kind in (0, 4) else "bin")), "wb") as f:
        f.write(data)
EOF

# Each case: a name and the switches of zeb a; the password is x throughout.
CASES=(
  "entries|-p x"
  "headers|-hp x"
  "solid-groups|-p x -s=200k"
  "solid-headers|-hp x -s=200k"
  "stored|-hp x -m0"
  "best|-p x -m5"
  "volumes|-hp x -v 3m"
)

passed=0
failed=0
kept=""
for ((round = 1; round <= ROUNDS; round++)); do
  for entry in "${CASES[@]}"; do
    name=${entry%%|*}
    switches=${entry#*|}
    run="$WORK/run"
    rm -rf "$run"
    mkdir -p "$run/out"
    ok=1
    # shellcheck disable=SC2086  # the switches are meant to split
    (cd "$WORK/src" && "$ZEB" a -q -r -mt "$THREADS" $switches "$run/a.zeb" .) >"$run/log" 2>&1 || ok=0
    first="$run/a.zeb"
    [[ -e "$first" ]] || first="$run/a.part1.zeb"
    if ((ok)); then "$ZEB" x -q -p x "$first" "$run/out" >>"$run/log" 2>&1 || ok=0; fi
    if ((ok)); then diff -r -q "$WORK/src" "$run/out" >>"$run/log" 2>&1 || ok=0; fi
    if ((ok)); then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "soak: round $round, $name ($switches) failed:" >&2
      tail -n 5 "$run/log" >&2
      if [[ -z "$kept" ]]; then
        kept="$WORK/failed-$round-$name"
        mv "$run" "$kept"
      fi
    fi
  done
done

if ((failed == 0)); then
  rm -rf "$WORK"
else
  echo "soak: the first failure is kept in $kept" >&2
fi
echo "$passed passed, $failed failed"
((failed == 0))
