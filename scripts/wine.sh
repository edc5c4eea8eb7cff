#!/usr/bin/env bash
# Runs a Windows program under wine64:  bash scripts/wine.sh PROGRAM.exe [ARGS...]
#
# The wine prefix lives in build/wineprefix (WINEPREFIX overrides it) and is created on first use.
# Nothing may wait for a person or a download: debug output is off, the HTML and .NET runtime
# installers are disabled, standard input comes from /dev/null, and a virtual X server is started
# when no DISPLAY is set. The menu builder is off: a shell link saved on wine's desktop (which is
# the Unix home folder) would otherwise leave a .desktop file there. The program's exit code is
# this script's exit code.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}

if [[ $# -lt 1 ]]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

# wine64 without its 32-bit half does not refuse a 32-bit program: it crashes inside and still
# exits with 0. Refuse such programs here so that no caller mistakes that for success.
program=$1
if [[ -f "$program" ]]; then
  pe_offset=$(od -An -tu4 -j60 -N4 "$program" 2>/dev/null | tr -d ' ')
  machine=$( [[ -n "$pe_offset" ]] && od -An -tx2 -j$((pe_offset + 4)) -N2 "$program" 2>/dev/null | tr -d ' ')
  if [[ "$machine" == "14c" || "$machine" == "014c" ]]; then
    echo "wine: $program is a 32-bit program; only 64-bit programs run here" >&2
    exit 126
  fi
fi

export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mshtml=;mscoree=;winemenubuilder.exe=d"
export WINEARCH=win64

# Without a display, run under a private virtual X server (and re-enter this script inside it).
if [[ -z "${DISPLAY:-}" && -z "${ZEB_WINE_IN_XVFB:-}" ]]; then
  export ZEB_WINE_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "${BASH_SOURCE[0]}" "$@" </dev/null
fi

# Creating the prefix takes a while; a lock keeps parallel first runs from racing.
mkdir -p "$(dirname "$WINEPREFIX")"
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  (
    flock 9
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      echo "wine: creating prefix $WINEPREFIX" >&2
      "$WINE" wineboot -i </dev/null >/dev/null 2>&1 || true
      "$WINESERVER" -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi

status=0
"$WINE" "$@" </dev/null || status=$?
# Inside our own X server, let wine's background processes end before the server goes away, so
# that the next run does not meet a wineserver tied to a dead display.
if [[ -n "${ZEB_WINE_IN_XVFB:-}" ]]; then
  "$WINESERVER" -w || true
fi
exit "$status"
