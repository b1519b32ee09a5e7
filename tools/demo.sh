#!/usr/bin/env bash
# Builds vorlan and runs the main job once on a copy of the bundled example
# system (example/bbs), printing the console, the exit code and VORLAN.LOG.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DVORLAN_TESTS=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" --target vorlan >/dev/null

work=out/demo
rm -rf "$work"
mkdir -p "$work"
cp -R example/bbs/. "$work"/
find "$work" -name .keep -delete

status=0
(cd "$work" && VORLAN_NO_DELAY=1 ../../build/demo/vorlan -D) || status=$?
echo "== exit code $status"
if [ -f "$work/VORLAN.LOG" ]; then
  echo "== VORLAN.LOG"
  cat "$work/VORLAN.LOG"
fi
echo "== the system after the run: $work"
