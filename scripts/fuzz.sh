#!/usr/bin/env bash
# Runs each libFuzzer target for a while, starting from its seed corpus (new inputs go to a scratch folder).
set -euo pipefail
build=${1:-build-sanitize}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f" _fuzz)
  work=$(mktemp -d)
  echo "== fuzzing $name for ${seconds}s"
  "$f" -max_total_time="$seconds" "$work" "$root/fuzz/corpus/$name"
  rm -rf "$work"
done
