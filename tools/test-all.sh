#!/usr/bin/env bash
# Installs what the tests need, then builds and runs the whole suite twice:
# a Release build and a build with AddressSanitizer and UndefinedBehaviorSanitizer;
# then the fault sweeps in a build with the fault-injection seam, and a short
# libFuzzer run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-test-deps.sh

jobs=$(nproc)
status=0
for variant in release asan; do
  dir=build/$variant
  if [ "$variant" = release ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVORLAN_TESTS=ON -DVORLAN_WERROR=ON >/dev/null
  else
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_SANITIZE=ON -DVORLAN_TESTS=ON \
      -DVORLAN_WERROR=ON >/dev/null
  fi
  cmake --build "$dir" -j"$jobs"
  echo "== $variant suite"
  if ! (cd "$dir" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure -j"$jobs" --timeout 600); then
    status=1
  fi
done
# A third, small build with the fault-injection seam runs only the fault and
# kill sweeps (each point runs the real binary twice; about a minute in all).
dir=build/faults
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVORLAN_TESTS=ON -DVORLAN_FAULT_INJECTION=ON \
  -DVORLAN_WERROR=ON >/dev/null
cmake --build "$dir" -j"$jobs" --target vorlan frontends fault_tests
echo "== fault sweeps"
if ! (cd "$dir" && ctest --output-on-failure -j"$jobs" -L faults --timeout 1800); then
  status=1
fi
# Last, every fuzz target runs for a short while under libFuzzer (clang, ASan
# and UBSan) from its committed corpus, all at once (one process each, so
# that none waits for a core and runs out of time); a crash fails the suite.
echo "== short fuzz runs"
targets=$(ls fuzz/*_fuzz.cc | wc -l)
if ! FUZZ_BUILD=build/fuzz-ci FUZZ_PARALLEL="$targets" tools/fuzz-all.sh "${VORLAN_CI_FUZZ_SECONDS:-30}"; then
  status=1
fi
exit $status
