#!/usr/bin/env bash
# Installs the build and test tools on a Debian 12 machine. Safe to run again: when every package
# is already present it does nothing, so the other scripts call it on every run.
#
# Where the kernel runs 32-bit programs, 32-bit wine comes too (from Debian's i386 architecture,
# added when missing), so that the shipped i686 module and its tests run; elsewhere one line says
# why it does not.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/probe32.sh"

PACKAGES=(
  build-essential cmake ninja-build ccache
  googletest libgtest-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine64 xvfb xauth
  # What wine's windows need and would otherwise come only as recommendations: its own fonts and
  # a sans face for the dialogs, and the X extensions its display driver loads at run time.
  fonts-wine fonts-liberation
  libxrender1 libxcursor1 libxi6 libxrandr2 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
  zlib1g-dev libssl-dev
  clang
  gzip xz-utils zstd openssl python3
  python3-ppmd
  osslsigncode
  # Installing and packaging zeb: cpack's Debian dependencies (dpkg-shlibdeps, file), the check of
  # the package, and man to render the manual page.
  dpkg-dev file lintian man-db
)

WITH_WINE32=0
if runs_32bit_code; then
  WITH_WINE32=1
  PACKAGES+=(wine32:i386)
else
  echo "setup: no 32-bit wine, the i686 tests will not run: $PROBE32_WHY"
fi

missing=()
for package in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "setup: missing ${missing[*]}; run this script as root to install them" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [[ $WITH_WINE32 -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${SUDO[@]}" dpkg --add-architecture i386
fi
"${SUDO[@]}" apt-get update -q </dev/null
# Recommendations stay off (they would bring video drivers, codecs and printing); what wine needs
# of them is named in the list above.
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null

# The cross builds use the -posix compiler variants (std::thread and friends need them).
expected=(i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix /usr/lib/wine/wine64)
if [[ $WITH_WINE32 -eq 1 ]]; then
  expected+=("$WINE32_LOADER")
fi
for compiler in "${expected[@]}"; do
  if ! command -v "$compiler" >/dev/null 2>&1 && [[ ! -x "$compiler" ]]; then
    echo "setup: $compiler is still missing after the install" >&2
    exit 1
  fi
done
echo "setup: done"
