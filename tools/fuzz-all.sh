#!/usr/bin/env bash
# Builds every libFuzzer target (clang, ASan + UBSan) in build/fuzz and runs
# each on its committed corpus for the given number of seconds (default 60).
#
#   tools/fuzz-all.sh [seconds]
#
# FUZZ_PARALLEL  fuzzing processes running at the same time, that is cores in
#                use (default: half the cores); a target with -fork=N counts N
# FUZZ_RUNS      stop a target's process after this many executions (default:
#                no limit); in fork mode the limit is the sum over its workers
# FUZZ_TARGETS   only these targets, started in this order (names separated by
#                blanks); a name given more than once starts a further process
#                on the same corpus each time, once cores are free; name:N gives
#                that process N fork-mode workers
# FUZZ_FORK      worker processes per target for libFuzzer's fork mode, e.g.
#                "dupe_file_fuzz=4 show_fuzz=3"; a target not named runs in a
#                single process
# FUZZ_KEEP_GOING=1  every target runs in fork mode (one worker unless FUZZ_FORK
#                says more) with -ignore_crashes/-ignore_timeouts/-ignore_ooms:
#                a crash is kept in the artifacts and fuzzing goes on, so a long
#                campaign is not cut short by its first find
# FUZZ_BUILD     build directory (default build/fuzz)
#
# Every process stops at the same moment, <seconds> after the start, or at
# FUZZ_RUNS; one started late (a further one, or one that waited for cores)
# gets the time that is left. So the slow targets go first, and a fast target
# with FUZZ_RUNS set hands its cores on when it is done:
#
#   FUZZ_PARALLEL=10 FUZZ_RUNS=10500000 FUZZ_KEEP_GOING=1 \
#   FUZZ_TARGETS="show_fuzz:3 export_scan_fuzz:2 ... packet_input_fuzz dupe_file_fuzz" \
#   nice -n 10 tools/fuzz-all.sh 5400
#
# New inputs go to <build>/corpus/<target>, crashes to <build>/artifacts/<target>/;
# each process's log is <build>/logs/<target>.log (further processes:
# <target>.2.log, ...). At the end each target's executions (the final
# statistics of a single process, the last status line "#N: cov: ..." in fork
# mode, added up over the target's processes), executions per second, and the
# cov: and ft: figures of the last status line of its busiest process are
# listed (exec/s adds up the averages of the target's processes). In fork mode cov:
# counts what the merges kept, so it is larger than a single process's cov:
# for the same code. A crash input, once fixed, belongs in
# fuzz/corpus/<target>/ as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
dir=${FUZZ_BUILD:-build/fuzz}

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORLAN_FUZZ=ON -DVORLAN_TESTS=OFF -DVORLAN_WERROR=ON >/dev/null
targets=${FUZZ_TARGETS:-$(cd fuzz && ls *_fuzz.cc | sed 's/\.cc$//')}
unique=$(printf '%s\n' $targets | sed 's/:.*//' | awk '!seen[$0]++')
# shellcheck disable=SC2086
cmake --build "$dir" -j"$(nproc)" --target $unique >/dev/null

root=$(pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export VORLAN_NO_DELAY=1
deadline=$(( $(date +%s) + seconds ))

workers_of() {
  local entry
  for entry in ${FUZZ_FORK:-}; do
    if [ "${entry%%=*}" = "$1" ]; then echo "${entry#*=}"; return; fi
  done
  echo 1
}

# run_one <target> <log>: one process (or fork-mode tree) until the deadline.
run_one() {
  local t=$1 log=$2 workers=$3 left
  left=$(( deadline - $(date +%s) ))
  [ "$left" -gt 0 ] || { echo "$t: no time left for $log"; return 0; }
  mkdir -p "$root/$dir/corpus/$t" "$root/$dir/artifacts/$t" "$root/$dir/logs"
  local extra=()
  [ -n "${FUZZ_RUNS:-}" ] && extra+=(-runs="$FUZZ_RUNS")
  # With leak checking off, libFuzzer would still run every input that leaves
  # more allocations than it freed a second time, looking for a leak.
  case ":$ASAN_OPTIONS:" in *:detect_leaks=0:*) extra+=(-detect_leaks=0) ;; esac
  if [ "${FUZZ_KEEP_GOING:-}" = 1 ]; then
    extra+=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  elif [ "$workers" -gt 1 ]; then
    extra+=(-fork="$workers")
  fi
  # Targets may work in a scratch directory of their own: every path is absolute.
  if "$root/$dir/fuzz/$t" -max_total_time="$left" "${extra[@]}" -print_final_stats=1 -close_fd_mask=1 \
       -artifact_prefix="$root/$dir/artifacts/$t/" -rss_limit_mb=4096 \
       "$root/$dir/corpus/$t" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    echo "$t: ok ($(basename "$log"))"
  else
    echo "$t: FAILED, see $log and $dir/artifacts/$t/"
    return 1
  fi
}

for t in $unique; do rm -f "$dir/logs/$t.log" "$dir/logs/$t".[0-9]*.log; done
status=0
declare -A instances=() running=()
used=0
reap() {  # waits for one process to end and frees its cores
  local pid
  wait -n -p pid || status=1
  used=$(( used - running[$pid] ))
  unset "running[$pid]"
}
for item in $targets; do
  t=${item%%:*}
  n=$(workers_of "$t")
  [ "$item" != "$t" ] && n=${item#*:}
  instances[$t]=$(( ${instances[$t]:-0} + 1 ))
  log=$root/$dir/logs/$t.log
  [ "${instances[$t]}" -gt 1 ] && log=$root/$dir/logs/$t.${instances[$t]}.log
  while [ "$used" -gt 0 ] && [ $(( used + n )) -gt "$parallel" ]; do reap; done
  run_one "$t" "$log" "$n" &
  running[$!]=$n
  used=$(( used + n ))
done
while [ "${#running[@]}" -gt 0 ]; do reap; done

echo "== executions and coverage"
for t in $unique; do
  total=0 rate=0 last="" most=-1
  for log in "$dir/logs/$t.log" "$dir/logs/$t".[0-9]*.log; do
    [ -f "$log" ] || continue
    if grep -aq '^INFO: -fork=' "$log"; then  # status lines "#N: cov: C ft: F ... time: Ss"
      execs=$(grep -aoE '^#[0-9]+: cov:' "$log" | tail -1 | grep -oE '[0-9]+' || true)
      secs=$(grep -aoE '^#[0-9]+: cov:.* time: [0-9]+s' "$log" | tail -1 | grep -oE '[0-9]+s$' | tr -d s || true)
      [ -n "$secs" ] && [ "$secs" -gt 0 ] && rate=$(( rate + ${execs:-0} / secs ))
    else
      execs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
      r=$(grep -ao 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
      rate=$(( rate + ${r:-0} ))
    fi
    total=$(( total + ${execs:-0} ))
    # cov: and ft: of the process that ran most: processes count them alike
    # only when they ran alike
    l=$(grep -aoE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    if [ -n "$l" ] && [ "${execs:-0}" -gt "$most" ]; then last=$l most=${execs:-0}; fi
  done
  found=$(find "$dir/artifacts/$t" -type f 2>/dev/null | wc -l)
  [ "$found" -gt 0 ] && { last="$last  ARTIFACTS: $found in $dir/artifacts/$t/"; status=1; }
  printf '%-22s executions %-11s exec/s %-6s %s\n' "$t" "$total" "$rate" "$last"
done
exit $status
