#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (`make fuzz`) for a bounded time each, from a copy of
# its seed corpus and crash reproducers (the repository's files are never written), with ASan,
# UBSan and leak detection. Fails when any target reports; prints each target's figures.
#   scripts/fuzz.sh BUILD_DIR SECONDS
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fuzz_dir=$source_dir/tests/fuzz

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer

failed=()
summary=()
for seeds in "$fuzz_dir"/corpus/*/; do
    target=$(basename "$seeds")
    work=$build/runs/$target
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp "$seeds"* "$work/corpus/"
    if [ -d "$fuzz_dir/crashes/$target" ]; then
        cp "$fuzz_dir/crashes/$target/"* "$work/corpus/" 2>/dev/null
    fi
    echo "fuzzing $target for ${seconds} s"
    log=$work/fuzz.log
    "$build/zarvo-fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout=25 -dict="$fuzz_dir/$target.dict" -artifact_prefix="$work/artifacts/" "$work/corpus" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    line=$(printf '%-16s %10s runs %8s exec/s' "$target" "${runs:-?}" "${speed:-?}")
    if [ $status -ne 0 ]; then
        failed+=("$target")
        line="$line  FAILED (exit $status), log: $log"
        tail -n 60 "$log"
        ls "$work/artifacts/" | sed "s|^|  reproducer: $work/artifacts/|"
    fi
    summary+=("$line")
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}"
    exit 1
fi
