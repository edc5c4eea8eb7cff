#!/usr/bin/env bash
# The size of the shipped module beside a peer: a competing self-extracting module with a window
# (161,280 bytes), our goal (120 KiB) and the moonshot (104,960 bytes).
#
#   bash bench/module_size.sh [build/win32/zebsfx.exe]
set -euo pipefail
MODULE=${1:-build/win32/zebsfx.exe}
if [[ ! -f "$MODULE" ]]; then
  echo "module size: $MODULE is not built" >&2
  exit 1
fi
size=$(stat -c %s "$MODULE")
printf '%-34s %9s bytes\n' "zebsfx.exe (i686, this build)" "$size" \
  "peer module with a window" 161280 "goal (120 KiB)" 122880 "moonshot" 104960
printf 'zebsfx.exe is %d%% of the peer; %s the goal\n' $((size * 100 / 161280)) \
  "$([[ $size -le 122880 ]] && echo within || echo above)"
