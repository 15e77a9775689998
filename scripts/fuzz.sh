#!/bin/sh
# Runs each fuzz target for a bounded time, one after the other.
#   fuzz.sh BUILD_DIR SECONDS TARGET...
# Seeds are made from generated archives into BUILD_DIR/fuzz-seeds; each
# target keeps the corpus it grows in BUILD_DIR/fuzz-corpus/TARGET and is
# also run over the findings kept in fuzz/regressions/TARGET. A finding is
# written to BUILD_DIR/fuzz-findings and makes the script fail.
set -e
build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
seeds=$build/fuzz-seeds
for target in "$@"; do
  [ -d "$seeds/$target" ] || "$build/bin/fuzz_seeds" "$seeds"
done
mkdir -p "$build/fuzz-findings"
status=0
for target in "$@"; do
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  kept=$source_dir/fuzz/regressions/$target
  [ -d "$kept" ] || kept=
  echo "fuzz: $target for $seconds s"
  if ! "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -malloc_limit_mb=512 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-findings/$target-" \
      "$corpus" "$seeds/$target" $kept \
      >"$build/fuzz-findings/$target.log" 2>&1; then
    echo "fuzz: $target found a fault; see $build/fuzz-findings/$target.log" >&2
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$build/fuzz-findings/$target.log" || true
done
exit $status
