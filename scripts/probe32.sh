# Sourced by setup.sh, test.sh, wine.sh and demo.sh: can this machine run the i686 programs?
#
#   runs_32bit_code   0 when the kernel runs a 32-bit x86 program; else 1, with the reason in
#                     PROBE32_WHY (one line)
#   wine32_ready      the same, and 32-bit wine is installed too
#
# The kernel's name or architecture cannot tell: an x86_64 kernel may be built or booted without
# its 32-bit support, and other processors have none. So the probe runs a 32-bit program: a static
# i386 executable of 96 bytes that only exits with 42 (an ELF header, one loadable segment, and
# mov eax,1 / mov ebx,42 / int 0x80). It is written into build/, which has to allow running
# programs anyway, so a temporary folder mounted without that right cannot fool the probe.
#
# ZEB_NO_32BIT=1 makes the probe fail, to see how the scripts behave on a machine without 32-bit
# support.

PROBE32_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINE32_LOADER=/usr/lib/wine/wine
PROBE32_WHY=

runs_32bit_code() {
  PROBE32_WHY=
  if [[ "${ZEB_NO_32BIT:-0}" == 1 ]]; then
    PROBE32_WHY="ZEB_NO_32BIT=1 stands for a kernel that does not run 32-bit programs"
    return 1
  fi
  local dir status=0 error
  mkdir -p "$PROBE32_ROOT/build"
  dir=$(mktemp -d "$PROBE32_ROOT/build/.probe32.XXXXXX") || {
    PROBE32_WHY="no folder for the 32-bit test program under build/"
    return 1
  }
  printf '%b' '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00' \
    '\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' \
    '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
    '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
    '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$dir/exit42"
  chmod +x "$dir/exit42"
  ( "$dir/exit42" ) 2>"$dir/error" || status=$?
  error=$(tail -n 1 "$dir/error")
  rm -rf "$dir"
  if [[ $status -eq 42 ]]; then
    return 0
  fi
  if [[ $status -eq 126 || $status -eq 127 ]]; then
    # bash's own message ends with the system's reason, such as "Exec format error".
    PROBE32_WHY="this kernel does not run 32-bit programs (a 32-bit test program could not start: ${error##*: })"
  else
    PROBE32_WHY="this kernel does not run 32-bit programs (a 32-bit test program ended with status $status, not 42)"
  fi
  return 1
}

wine32_ready() {
  runs_32bit_code || return 1
  if [[ ! -x "$WINE32_LOADER" ]]; then
    PROBE32_WHY="32-bit wine is not installed ($WINE32_LOADER is missing; scripts/setup.sh installs it)"
    return 1
  fi
}
