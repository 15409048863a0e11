#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a fixed time, all at once, each from a copy of its
# seed corpus in the build directory. Fails when any target finds a crash, a leak or undefined
# behaviour; what it found stays in BUILD/fuzz/<target>/ (crash-*, leak-*, the log).
# Usage: campaign.sh BUILD [SECONDS]
set -uo pipefail

build=${1:?usage: campaign.sh BUILD [SECONDS]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8

pids=()
targets=()
for seeds in "$here"/corpus/*/; do
  name=$(basename "$seeds")
  binary=$build/tests/fuzz/fuzz_$name
  [ -x "$binary" ] || { echo "fuzz: $binary is missing" >&2; exit 1; }
  work=$build/fuzz/$name
  mkdir -p "$work/corpus"
  # New inputs collect here, never in the repository's seeds.
  cp -n "$seeds"* "$work/corpus/"
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 &
  pids+=($!)
  targets+=("$name")
done

failed=0
for k in "${!pids[@]}"; do
  name=${targets[$k]}
  log=$build/fuzz/$name/log
  if wait "${pids[$k]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\) .*/\1/p' <<<"$last")
    echo "fuzz: $name: ${runs:-?} runs, ${speed:-?}/s, cov ${cov:-?}, ft ${ft:-?}"
  else
    failed=1
    echo "fuzz: $name FAILED; see $log" >&2
    grep -E 'ERROR|check failed|runtime error|Test unit written' "$log" | head -n 5 >&2
  fi
done
[ $failed -eq 0 ] && echo "fuzz: ${#targets[@]} targets, ${seconds}s each, no findings"
exit $failed
