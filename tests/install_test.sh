#!/usr/bin/env bash
# zeb installed and packaged as a user would have it: `cmake --install` into a scratch DESTDIR,
# the installed zeb making an installer with the module installed beside it, the manual page and
# the completion, and the Debian package and tarball that cpack makes (checked by lintian).
#
#   bash tests/install_test.sh     (BUILD, default build/native, is configured by scripts/build.sh
#                                   and built together with the win32 and win64 trees)
#
# Prints "N passed, M failed" as its last line, like the other suites.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/native}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0
failed=0

check() {  # check NAME COMMAND...
  if "${@:2}"; then
    echo "[       OK ] $1"
    passed=$((passed + 1))
  else
    echo "[  FAILED  ] $1"
    failed=$((failed + 1))
  fi
}

say() { echo "  $*" >&2; }

# The one version: the project's in CMakeLists.txt.
VERSION=$(sed -n 's/^project(KolbixSfx VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
MODULE=$(sed -n 's/^ZEB_MODULE_I686:FILEPATH=//p' "$BUILD/CMakeCache.txt")
STAGE=$WORK/stage
ZEB=$STAGE/usr/bin/zeb
mkdir -p "$WORK/in"
echo "installed and packed" >"$WORK/in/readme.txt"

installs() {
  DESTDIR=$STAGE cmake --install "$BUILD" --prefix /usr >"$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log" >&2; return 1; }
  local file
  for file in bin/zeb share/zeb/zebsfx.exe share/man/man1/zeb.1.gz share/bash-completion/completions/zeb \
    share/doc/zeb/copyright; do
    [[ -f $STAGE/usr/$file ]] || { say "missing: /usr/$file"; return 1; }
  done
  [[ -x $ZEB ]] && cmp -s "$MODULE" "$STAGE/usr/share/zeb/zebsfx.exe"
}

prints_the_version() {
  local shown
  shown=$("$ZEB" --version) || return 1
  [[ -n $VERSION && $shown == "zeb $VERSION" ]] || { say "zeb --version: '$shown', the project's: '$VERSION'"; return 1; }
}

# makes_installer ZEB MODULE_FOLDER: -sfx alone takes the module of that installation, says so
# with -v, and the installer lists.
makes_installer() {
  local zeb=$1 folder=$2 out listing
  rm -f "$WORK/setup.exe"
  out=$(cd "$WORK/in" && "$zeb" a -v -sfx "$WORK/setup.exe" readme.txt) || { say "$out"; return 1; }
  [[ $(head -1 <<<"$out") == "Module: $folder/zebsfx.exe (installed with zeb)" ]] || { say "$out"; return 1; }
  cmp -s -n "$(stat -c %s "$MODULE")" "$MODULE" "$WORK/setup.exe" || { say "the installer does not start with the module"; return 1; }
  listing=$("$zeb" l "$WORK/setup.exe") || { say "$listing"; return 1; }
  grep -q ' readme\.txt$' <<<"$listing" || { say "$listing"; return 1; }
}

man_renders() {
  local page
  page=$(MANWIDTH=80 man --warnings -l "$STAGE/usr/share/man/man1/zeb.1.gz" 2>"$WORK/man.err") || return 1
  [[ ! -s $WORK/man.err ]] || { cat "$WORK/man.err" >&2; return 1; }
  grep -q '^EXIT STATUS' <<<"$page" && grep -q -- '-sfxmsg FILE' <<<"$page" &&
    grep -q 'zeb a -sfx -z setup.txt setup.exe program' <<<"$page"
}

# complete WORD... : what the installed completion offers for the last word.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _zeb; echo "${COMPREPLY[*]}"' \
    complete "$STAGE/usr/share/bash-completion/completions/zeb" "$@"
}

completes() {
  local commands command name offered
  commands=$(complete_words zeb "")
  [[ $commands == "l x t c a help --help --version" ]] || { say "commands: $commands"; return 1; }
  # Every switch that a command's help lists in its rows is offered for that command, and no other
  # command's.
  for command in l x t c a; do
    offered=" $(complete_words zeb "$command" -) "
    for name in $("$ZEB" help "$command" | sed -n 's/^  \(-[^ ,[]*\).*/\1/p'); do
      [[ $offered == *" $name "* ]] || { say "zeb $command: $name is not offered ($offered)"; return 1; }
    done
  done
  [[ " $(complete_words zeb l -) " != *" -sfx "* ]] || { say "zeb l offers -sfx"; return 1; }
  [[ $(complete_words zeb a -sfxm) == "-sfxmsg" ]] || return 1
  mkdir -p "$WORK/in/folder"
  [[ $(cd "$WORK/in" && complete_words zeb x -d "") == "folder" ]] || { say "-d offers more than folders"; return 1; }
}

makes_a_debian_package() {
  cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; return 1; }
  local deb=$WORK/pkg/zeb_${VERSION}_amd64.deb
  [[ -f $deb ]] || { say "no $deb"; ls "$WORK/pkg" >&2; return 1; }
  [[ $(dpkg-deb -f "$deb" Version) == "$VERSION" ]] || return 1
  # The dependencies come from the libraries zeb links.
  local depends contents
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *"libc6 (>="* ]] || { say "Depends: $depends"; return 1; }
  contents=$(dpkg-deb -c "$deb") || return 1
  grep -q ' \./usr/share/zeb/zebsfx\.exe$' <<<"$contents" || { say "$contents"; return 1; }
  command -v lintian >/dev/null || { say "lintian is not installed (scripts/setup.sh installs it)"; return 1; }
  local status=0
  lintian --display-info "$deb" >"$WORK/lintian.log" 2>&1 || status=$?
  grep -v '^running with root privileges' "$WORK/lintian.log" >"$WORK/lintian.tags"
  if [[ -s $WORK/lintian.tags ]]; then
    say "lintian:"
    sed 's/^/    /' "$WORK/lintian.tags" >&2
  else
    say "lintian: no tags"
  fi
  # lintian fails on errors; warnings and notes are listed above.
  [[ $status -eq 0 ]] && ! grep -q '^E: ' "$WORK/lintian.tags"
}

# The tarball unpacks anywhere: its zeb takes the module that came with it.
makes_a_relocatable_tarball() {
  cpack --config "$BUILD/CPackConfig.cmake" -G TGZ -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; return 1; }
  mkdir -p "$WORK/unpacked" && tar -xzf "$WORK/pkg/zeb-$VERSION-Linux.tar.gz" -C "$WORK/unpacked" || return 1
  local top=$WORK/unpacked/zeb-$VERSION-Linux
  [[ -f $top/share/man/man1/zeb.1.gz ]] && makes_installer "$top/bin/zeb" "$top/share/zeb"
}

check "Install.PutsEveryFileInPlace" installs
check "Install.PrintsTheProjectsVersion" prints_the_version
check "Install.MakesAnInstallerWithTheInstalledModule" makes_installer "$ZEB" "$STAGE/usr/share/zeb"
check "Install.ManualPageRendersWithoutWarnings" man_renders
check "Install.CompletionOffersTheHelpsSwitches" completes
check "Package.DebianPackageWithoutLintianErrors" makes_a_debian_package
check "Package.TarballFindsItsOwnModule" makes_a_relocatable_tarball

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
