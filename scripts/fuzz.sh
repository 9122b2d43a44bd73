#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a while, each from a scratch copy of its seed corpus
# (so the repository's corpus is never written), at most JOBS at once. A target with a dictionary
# fuzz/dict/<name>.dict gets it joined with the JSON one (fuzz/dict/json.dict). Prints one line
# per target and exits non-zero when any target found a crash, a leak, a timeout or ran out of
# memory; the input that did it is kept under <build>/fuzz-findings/<target>/ and shown in the
# output.
#
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS] [JOBS] [TARGET...]
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
jobs=${3:-2}
shift $(( $# < 3 ? $# : 3 ))
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd) || { echo "fuzz: no build folder" >&2; exit 2; }

targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do targets+=("$build/fuzz/${name}_fuzz"); done
else
  for f in "$build"/fuzz/*_fuzz; do [ -x "$f" ] && targets+=("$f"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzz targets in $build/fuzz (a clang build with VESSA_SANITIZE=ON)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# One target: its own copy of the corpus, its findings folder, its log; the exit code goes to a file.
run_one() {
  local exe=$1 name work findings
  name=$(basename "$exe" _fuzz)
  work="$scratch/$name"
  findings="$build/fuzz-findings/$name"
  rm -rf "$findings"
  mkdir -p "$work/corpus" "$findings"
  [ -d "$root/fuzz/corpus/$name" ] && cp -R "$root/fuzz/corpus/$name/." "$work/corpus/"
  local dict=()
  if [ -f "$root/fuzz/dict/$name.dict" ]; then
    cat "$root/fuzz/dict/json.dict" "$root/fuzz/dict/$name.dict" >"$work/dict"
    dict=(-dict="$work/dict")
  fi
  (cd "$work" && "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
      "${dict[@]}" -artifact_prefix="$findings/" "$work/corpus" >"$work/log" 2>&1)
  echo $? >"$work/rc"
}

running=0
for exe in "${targets[@]}"; do
  if [ ! -x "$exe" ]; then
    echo "fuzz: $exe is not built" >&2
    exit 2
  fi
  run_one "$exe" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

final_stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -n 1; }

failed=0
for exe in "${targets[@]}"; do
  name=$(basename "$exe" _fuzz)
  work="$scratch/$name"
  rc=$(cat "$work/rc" 2>/dev/null || echo 1)
  runs=$(final_stat number_of_executed_units "$work/log")
  rate=$(final_stat average_exec_per_sec "$work/log")
  added=$(final_stat new_units_added "$work/log")
  rss=$(final_stat peak_rss_mb "$work/log")
  if [ "$rc" = 0 ]; then
    result=ok
  else
    result="FAILED (exit $rc)"
    failed=1
  fi
  printf '%-20s %-16s %10s runs %8s exec/s %6s new inputs %6s MB\n' "$name" "$result" "${runs:-?}" "${rate:-?}" \
    "${added:-?}" "${rss:-?}"
  if [ "$rc" != 0 ]; then
    # The sanitizer's report and the input that caused it.
    report=$(sed -n '/ERROR: \|runtime error\|deadly signal\|ALARM: \|out-of-memory/,$p' "$work/log" | head -n 80)
    if [ -n "$report" ]; then echo "$report"; else tail -n 40 "$work/log"; fi
    for artifact in "$build/fuzz-findings/$name"/*; do
      [ -f "$artifact" ] || continue
      echo "  finding: $artifact ($(wc -c <"$artifact") bytes)"
      echo "  base64:  $(head -c 4096 "$artifact" | base64 -w0)"
      echo "  replay:  $exe $artifact"
    done
  fi
done
exit $failed
