#!/usr/bin/env bash
# A signed installer still installs: signing appends the signature after the archive, and the
# module must neither take it for part of the archive nor refuse the file. Branding (icon,
# elevation) comes before signing, and a branded installer signs and installs the same way.
#
#   bash tests/sfx_signed_test.sh     (ZEB and MODULE override the tool and the module)
#
# The module is the shipped i686 one where 32-bit programs run, else the x86_64 one.
# Prints "N passed, M failed" as its last line, like the other suites.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZEB=${ZEB:-$ROOT/build/native/zeb}
if [[ -z "${MODULE:-}" ]]; then
  MODULE=$ROOT/build/win32/zebsfx.exe
  bash "$ROOT/scripts/wine.sh" --can-run-32bit 2>/dev/null || MODULE=$ROOT/build/win64/zebsfx.exe
fi
echo "module: $MODULE"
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

mkdir -p "$WORK/in/docs" "$WORK/out"
echo "signed and sealed" >"$WORK/in/readme.txt"
head -c 30000 /dev/urandom >"$WORK/in/docs/data.bin"

# sign_installer IN OUT: signs IN as OUT with a throwaway certificate and checks the signature.
sign_installer() {
  [[ -f "$WORK/cert.pem" ]] ||
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kolbix test signer" \
      -keyout "$WORK/key.pem" -out "$WORK/cert.pem" >/dev/null 2>&1 || return 1
  osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n "Kolbix test" \
    -in "$1" -out "$2" >/dev/null &&
    # The signature really is there: the file grew and the tool finds it.
    [[ $(stat -c %s "$2") -gt $(stat -c %s "$1") ]] &&
    rm -f "$WORK/signature.der" &&
    osslsigncode extract-signature -in "$2" -out "$WORK/signature.der" >/dev/null
}

make_signed() {
  "$ZEB" a -m3 -r -sfx "$MODULE" "$WORK/setup.exe" "$WORK/in/" >/dev/null &&
    sign_installer "$WORK/setup.exe" "$WORK/signed.exe"
}

# The icon: the module's own art, which the build leaves beside the module.
make_branded_signed() {
  local icon
  icon=$(find "$(dirname "$MODULE")" -name zebsfx.ico -print -quit)
  [[ -n "$icon" ]] &&
    "$ZEB" a -m3 -r -sfx "$MODULE" -sfxicon "$icon" -sfxadmin -sfxversion "ProductName=Signed test" \
      "$WORK/branded.exe" "$WORK/in/" >/dev/null &&
    sign_installer "$WORK/branded.exe" "$WORK/branded-signed.exe"
}

installs_silently() {  # installs_silently INSTALLER
  rm -rf "$WORK/out" && mkdir -p "$WORK/out" &&
    (cd "$WORK/out" && bash "$ROOT/scripts/wine.sh" "$1" /s) &&
    diff -r "$WORK/in" "$WORK/out" >/dev/null
}

check "SignedInstaller.IsSigned" make_signed
check "SignedInstaller.InstallsWithTheSilentSwitch" installs_silently "$WORK/signed.exe"
check "SignedInstaller.BrandedAndElevatedIsSigned" make_branded_signed
check "SignedInstaller.BrandedAndElevatedInstallsWithTheSilentSwitch" installs_silently "$WORK/branded-signed.exe"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
