#!/usr/bin/env bash
# Configures and builds the trees under build/ from this one source tree.
#
#   bash scripts/build.sh                 all four trees
#   bash scripts/build.sh native win64    only the named ones
#
# Trees:
#   native       Release, engine + zeb + tests
#   native-asan  Debug with AddressSanitizer and UBSan, tests
#   win64        Windows x86_64 (mingw), Release, tests as .exe (run under wine64)
#   win32        Windows i686 (mingw), Release, the shipped zeb.exe and zebsfx.exe, and tests as .exe
#                (run under 32-bit wine) that start that very zebsfx.exe
#
# JOBS overrides the parallel job count (default 2).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-2}
ALL_TREES=(native native-asan win64 win32)

configure_args() {
  case "$1" in
    # The native tree installs and packages the modules the mingw trees build.
    native)
      echo "-DCMAKE_BUILD_TYPE=Release -DZEB_MODULE_I686=$ROOT/build/win32/zebsfx.exe" \
        "-DZEB_MODULE_X86_64=$ROOT/build/win64/zebsfx.exe"
      ;;
    native-asan) echo "-DCMAKE_BUILD_TYPE=Debug -DZEB_SANITIZE=ON" ;;
    win64) echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/mingw-x86_64.cmake" ;;
    # The tests only add targets of their own: the module is built by its own rules either way.
    win32)
      echo "-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/mingw-i686.cmake -DZEB_BUILD_TESTS=ON"
      ;;
    *) return 1 ;;
  esac
}

trees=("$@")
if [[ ${#trees[@]} -eq 0 ]]; then
  trees=("${ALL_TREES[@]}")
fi
for tree in "${trees[@]}"; do
  if ! configure_args "$tree" >/dev/null; then
    echo "build: unknown tree '$tree' (known: ${ALL_TREES[*]})" >&2
    exit 2
  fi
done

mkdir -p "$ROOT/build"
for tree in "${trees[@]}"; do
  dir="$ROOT/build/$tree"
  echo "build: $tree"
  start=$SECONDS
  # shellcheck disable=SC2046  # the arguments are meant to split
  cmake -S "$ROOT" -B "$dir" -G Ninja $(configure_args "$tree") >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log" >&2; echo "build: configuring $tree failed" >&2; exit 1; }
  cmake --build "$dir" -j "$JOBS"
  echo "build: $tree done in $((SECONDS - start)) s"
done
