#!/usr/bin/env bash
# Builds every libFuzzer target (clang, ASan + UBSan) in build/fuzz and runs
# each on its committed corpus for the given number of seconds (default 60).
#
#   tools/fuzz-all.sh [seconds-per-target]
#
# FUZZ_PARALLEL  targets fuzzed at the same time (default: half the cores)
# FUZZ_RUNS      stop a target after this many executions (default: no limit)
# FUZZ_TARGETS   only these targets (names separated by blanks)
# FUZZ_BUILD     build directory (default build/fuzz)
#
# New inputs go to build/fuzz/corpus/<target>, crashes to
# build/fuzz/artifacts/<target>/; each target's final statistics (executions,
# cov:) are in build/fuzz/logs/<target>.log and summed up at the end. A crash
# input, once fixed, belongs in fuzz/corpus/<target>/ as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
dir=${FUZZ_BUILD:-build/fuzz}

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORLAN_FUZZ=ON -DVORLAN_TESTS=OFF >/dev/null
targets=${FUZZ_TARGETS:-$(cd fuzz && ls *_fuzz.cc | sed 's/\.cc$//')}
# shellcheck disable=SC2086
cmake --build "$dir" -j"$(nproc)" --target $targets >/dev/null

root=$(pwd)
run_one() {
  local t=$1
  mkdir -p "$root/$dir/corpus/$t" "$root/$dir/artifacts/$t" "$root/$dir/logs"
  local runs=()
  [ -n "${FUZZ_RUNS:-}" ] && runs=(-runs="$FUZZ_RUNS")
  # Targets may work in a scratch directory of their own: every path is absolute.
  if "$root/$dir/fuzz/$t" -max_total_time="$seconds" "${runs[@]}" -print_final_stats=1 -close_fd_mask=1 \
       -artifact_prefix="$root/$dir/artifacts/$t/" -rss_limit_mb=4096 \
       "$root/$dir/corpus/$t" "$root/fuzz/corpus/$t" >"$root/$dir/logs/$t.log" 2>&1; then
    echo "$t: ok"
  else
    echo "$t: FAILED, see $dir/logs/$t.log and $dir/artifacts/$t/"
    return 1
  fi
}
export -f run_one
export root dir seconds FUZZ_RUNS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export VORLAN_NO_DELAY=1

status=0
printf '%s\n' $targets | xargs -P "$parallel" -I{} bash -c 'run_one {}' || status=1
echo "== executions and coverage"
for t in $targets; do
  log=$dir/logs/$t.log
  execs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -ao 'cov: [0-9]*' "$log" | tail -1 || true)
  printf '%-22s executions %-12s %s\n' "$t" "${execs:-?}" "${cov:-}"
done
exit $status
