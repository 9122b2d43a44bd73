#!/usr/bin/env bash
# Runs every benchmark program of the build folder, then the Node.js baselines under bench/.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
for js in "$root"/bench/*_baseline.js; do
  [ -f "$js" ] || continue
  echo "== $(basename "$js")"
  node "$js"
done
