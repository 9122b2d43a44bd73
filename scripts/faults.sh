#!/usr/bin/env bash
# Runs fault schedules FIRST .. FIRST+SEEDS-1 of build/tests/test_faults, split over JOBS processes
# (one runtime per process), and prints every failing seed with the gist of its violations.
# A failing seed's full trace: VESSA_FAULT_SEED=<seed> <build>/tests/test_faults --gtest_filter=FaultSchedules.FromTheEnvironment
set -uo pipefail
build=${1:-build}
first=${2:-1}
seeds=${3:-10000}
jobs=${4:-2}
program="$build/tests/test_faults"
[ -x "$program" ] || { echo "no $program; build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s.%N)
per=$(( (seeds + jobs - 1) / jobs ))
for ((j = 0; j < jobs; j++)); do
  from=$(( first + j * per ))
  count=$(( seeds - j * per < per ? seeds - j * per : per ))
  [ "$count" -gt 0 ] || break
  VESSA_FAULT_FIRST=$from VESSA_FAULT_SEEDS=$count "$program" --gtest_filter=FaultSchedules.FromTheEnvironment \
    --gtest_brief=1 >"$work/$j.out" 2>&1 &
done
wait
end=$(date +%s.%N)
failed=0
for f in "$work"/*.out; do
  grep -a -E '^(seed [0-9]+ \(VESSA_FAULT_SEED|  [a-z0-9])|^---- seed|^VIOLATION|crashed' "$f" | cut -c1-240
  line=$(grep -a '^fault schedules ' "$f")
  if [ -z "$line" ]; then
    echo "a run stopped early (a crash?); its output:"; tail -40 "$f"; failed=1
  else
    echo "$line" | cut -c1-400
    echo "$line" | grep -q ': 0 failing' || failed=1
  fi
done
printf '%d seeds from %d in %.1f s over %d processes\n' "$seeds" "$first" "$(echo "$end - $start" | bc)" "$jobs"
exit $failed
