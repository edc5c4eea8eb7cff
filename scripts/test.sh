#!/usr/bin/env bash
# Sets up the machine (unless SKIP_SETUP=1), builds every tree and runs every test suite:
# the native Release tests, the sanitizer tests, the Windows x86_64 tests under wine64, the
# Windows i686 tests (with the shipped module) under 32-bit wine, and the shell suites (a signed
# installer; installing and packaging zeb). Where this machine cannot run 32-bit programs, the
# i686 suite is left out and a line above the last one says why.
# Ends with one line "N passed, M failed" (the sum over all runs); exits non-zero when a build
# or any test failed.
#
# SKIP_BUILD=1 reuses the trees as they are. GTEST_FILTER narrows every run. ZEB_NO_32BIT=1 acts
# as if the machine could not run 32-bit programs.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
source scripts/probe32.sh
RESULTS="$ROOT/build/test-results"
# A hung run must not eat the whole CI budget.
RUN_TIMEOUT=${RUN_TIMEOUT:-1200}

total_passed=0
total_failed=0
total_skipped=0
not_run=

finish() {
  echo
  if [[ $total_skipped -gt 0 ]]; then
    echo "($total_skipped skipped)"
  fi
  if [[ -n "$not_run" ]]; then
    echo "$not_run"
  fi
  echo "$total_passed passed, $total_failed failed"
  [[ $total_failed -eq 0 ]]
  exit $?
}

if [[ "${SKIP_SETUP:-0}" != 1 ]]; then
  bash scripts/setup.sh || { echo "test: setup failed" >&2; total_failed=1; finish; }
fi

if [[ "${SKIP_BUILD:-0}" != 1 ]]; then
  bash scripts/build.sh native native-asan win64 win32 ||
    { echo "test: build failed" >&2; total_failed=1; finish; }
fi

mkdir -p "$RESULTS"

# run_suite NAME REPORT_ARG_PATH COMMAND... : runs one gtest binary and adds its counts.
run_suite() {
  local name=$1 report_arg=$2
  shift 2
  local report="$RESULTS/$name.json"
  rm -f "$report"
  echo
  echo "==== $name"
  local status=0
  timeout --kill-after=30 "$RUN_TIMEOUT" "$@" --gtest_brief=1 "--gtest_output=json:$report_arg" \
    ${GTEST_FILTER:+"--gtest_filter=$GTEST_FILTER"} </dev/null || status=$?
  local counts passed failed skipped
  counts=$(python3 "$ROOT/scripts/gtest_summary.py" "$report")
  read -r passed failed skipped <<<"$counts"
  if [[ $status -ne 0 && $failed -eq 0 ]]; then
    # Crashed, timed out or failed at exit (a leak report, say): the run itself counts as a failure.
    echo "test: $name exited with status $status" >&2
    failed=1
  fi
  echo "---- $name: $passed passed, $failed failed"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
}

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

run_suite native "$RESULTS/native.json" build/native/tests/zeb_tests
run_suite native-asan "$RESULTS/native-asan.json" build/native-asan/tests/zeb_tests
# The Windows program sees the Linux root as drive Z:.
run_suite win64 "Z:$RESULTS/win64.json" bash scripts/wine.sh build/win64/tests/zeb_tests.exe
# The shipped build: its tests start build/win32/zebsfx.exe. Not run is not passed: the summary
# says so.
if wine32_ready; then
  run_suite win32 "Z:$RESULTS/win32.json" bash scripts/wine.sh build/win32/tests/zeb_tests.exe
else
  not_run="test: the i686 suite (build/win32) was not run: $PROBE32_WHY"
fi

# A shell suite: a signed installer (osslsigncode) still installs under wine.
echo
echo "==== signed installer"
# Through a file rather than tee /dev/stderr, which would truncate a log that stderr is redirected to.
timeout --kill-after=30 "$RUN_TIMEOUT" bash tests/sfx_signed_test.sh </dev/null >"$RESULTS/signed.log" 2>&1
cat "$RESULTS/signed.log"
signed_counts=$(tail -1 "$RESULTS/signed.log")
if [[ "$signed_counts" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
  total_passed=$((total_passed + BASH_REMATCH[1]))
  total_failed=$((total_failed + BASH_REMATCH[2]))
else
  echo "test: the signed installer suite did not finish" >&2
  total_failed=$((total_failed + 1))
fi

# A shell suite: zeb installed into a scratch DESTDIR and packaged (cpack, lintian) as users get it.
echo
echo "==== install"
# Through a file rather than tee /dev/stderr, which would truncate a log that stderr is redirected to.
timeout --kill-after=30 "$RUN_TIMEOUT" bash tests/install_test.sh </dev/null >"$RESULTS/install.log" 2>&1
cat "$RESULTS/install.log"
install_counts=$(tail -1 "$RESULTS/install.log")
if [[ "$install_counts" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
  total_passed=$((total_passed + BASH_REMATCH[1]))
  total_failed=$((total_failed + BASH_REMATCH[2]))
else
  echo "test: the install suite did not finish" >&2
  total_failed=$((total_failed + 1))
fi

# The shipped module's size beside its peers (bench/module_size.sh has the same figures).
bash bench/module_size.sh build/win32/zebsfx.exe || true

finish
