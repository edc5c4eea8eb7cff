#!/usr/bin/env bash
# Runs a Windows program under wine:  bash scripts/wine.sh PROGRAM.exe [ARGS...]
#
# A 64-bit program runs under wine64 in the prefix build/wineprefix, a 32-bit (i686) one under
# 32-bit wine in a 32-bit prefix of its own, build/wineprefix32 (WINEPREFIX overrides either). The
# prefix is created on first use. Nothing may wait for a person or a download: debug output is
# off, the HTML and .NET runtime installers are disabled, standard input comes from /dev/null, and
# a virtual X server is started when no DISPLAY is set. The menu builder is off: a shell link saved
# on wine's desktop (which is the Unix home folder) would otherwise leave a .desktop file there.
# The program's exit code is this script's exit code.
#
#   bash scripts/wine.sh --can-run-32bit    exits with 0 when 32-bit programs run here; otherwise
#                                           says why and exits with 1
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/probe32.sh"
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}

if [[ $# -lt 1 ]]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

if [[ "$1" == --can-run-32bit ]]; then
  wine32_ready || { echo "wine: 32-bit programs do not run here: $PROBE32_WHY" >&2; exit 1; }
  exit 0
fi

# The program's machine, from its PE header: 32-bit ones need 32-bit wine. wine64 without its
# 32-bit half does not refuse a 32-bit program: it crashes inside and still exits with 0. Such
# programs are refused here where 32-bit wine cannot run, so that no caller mistakes that for
# success.
program=$1
machine=
if [[ -f "$program" ]]; then
  pe_offset=$(od -An -tu4 -j60 -N4 "$program" 2>/dev/null | tr -d ' ' || true)
  if [[ -n "$pe_offset" ]]; then
    machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$program" 2>/dev/null | tr -d ' ' || true)
  fi
fi
# A program that is not a file (a builtin such as cmd) runs as 32-bit when ZEB_WINE_32=1 asks.
if [[ -z "$machine" && "${ZEB_WINE_32:-0}" == 1 ]]; then machine=14c; fi
if [[ "$machine" == "14c" || "$machine" == "014c" ]]; then
  if ! wine32_ready; then
    echo "wine: $program is a 32-bit program, and 32-bit programs do not run here: $PROBE32_WHY" >&2
    exit 126
  fi
  WINE=$WINE32_LOADER
  export WINEARCH=win32
  export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wineprefix32}
else
  WINE=/usr/lib/wine/wine64
  export WINEARCH=win64
  export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wineprefix}
fi

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mshtml=;mscoree=;winemenubuilder.exe=d"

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
