#!/bin/sh
# Tosses a hub workload with the real binary: 20,000 messages in 50 areas,
# 5 downlinks per area, 10% duplicates, into a fresh message base. Prints
# messages per second and the peak resident memory.
#
#   bench/toss_bench.sh BUILD_DIR [MESSAGES]
set -eu
build=${1:?usage: toss_bench.sh BUILD_DIR [MESSAGES]}
messages=${2:-20000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/gen_workload.py" --messages "$messages" --areas 50 --downlinks 20 \
  --per-area 5 --dupes 0.1 --seed 7 --out "$work" >/dev/null
cd "$work/vorlan"
start=$(date +%s.%N)
VORLAN_NO_DELAY=1 /usr/bin/time -v "$build/vorlan" "IN/*.PKT" >"$work/console.txt" 2>"$work/time.txt"
end=$(date +%s.%N)
peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
python3 - "$start" "$end" "$messages" "$peak" <<'PY'
import sys
start, end, n, peak = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
secs = end - start
print("tossed %d messages in %.2f s: %.0f messages/s, peak memory %s kB" % (n, secs, n / secs, peak))
PY
left=$(ls IN | wc -l)
echo "stored on boards: $(( $(stat -c %s BASE/MSGHDR.BBS) / 187 )), in MAIL: $(ls MAIL | wc -l), DUPES: $(ls DUPES | wc -l)"
echo "packets left in IN: $left"
