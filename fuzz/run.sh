#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, and fails on any
# finding (crash, sanitizer report, leak, timeout, memory beyond the limits,
# an internal error raised from stored bytes).
#   fuzz/run.sh <seconds> [build folder]     (default build/clang, made with -DIA_FUZZ=ON)
# Each target starts from its generated corpus plus fuzz/regressions/<target>/,
# with its generated dictionary. Findings land in <build>/fuzzing/findings/,
# logs in <build>/fuzzing/logs/. FUZZ_ARGS adds options to every target.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
seconds=${1:?usage: fuzz/run.sh <seconds> [build folder]}
build=$(cd "${2:-$ROOT/build/clang}" && pwd)
bin=$build/bin
work=$build/fuzzing

symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

rm -rf "$work/dict" "$work/logs"
mkdir -p "$work/corpus" "$work/findings" "$work/logs"
"$bin/fuzz_seeds" "$work/corpus" "$work/dict" "$ROOT/fuzz/regressions"

targets=()
for exe in "$bin"/fuzz_*; do
  name=${exe##*/fuzz_}
  [ "$name" = seeds ] || targets+=("$name")
done

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$ROOT/fuzz/regressions/$t"
  dict=()
  [ -f "$work/dict/$t.dict" ] && dict=(-dict="$work/dict/$t.dict")
  nice "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/findings/$t-" "${dict[@]}" ${FUZZ_ARGS:-} \
    "$work/corpus/$t" "$ROOT/fuzz/regressions/$t" </dev/null >"$work/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FINDING; failed=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/logs/$t.log" | grep -o '[0-9]*$' || true)
  last=$(grep -E '^#[0-9]+' "$work/logs/$t.log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  printf '%-14s %-8s runs %-10s %s\n' "$t" "$status" "${runs:-?}" "$last"
  if [ "$status" != ok ]; then
    grep -E 'ERROR|SUMMARY|internal error|a stored copy|Test unit written' "$work/logs/$t.log" | head -5 || true
  fi
done
exit $failed
