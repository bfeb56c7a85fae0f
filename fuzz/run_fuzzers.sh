#!/bin/sh
# Runs the fuzz targets side by side for SECONDS each (default 300) from the seed corpora and
# the corpus of earlier runs; findings land in BUILD/fuzz/findings, logs in BUILD/fuzz/logs.
# FUZZ_FLAGS adds libFuzzer options (e.g. FUZZ_FLAGS=-len_control=0); FUZZ_TARGETS picks
# some of them (e.g. FUZZ_TARGETS=ins_round_trip).
#   run_fuzzers.sh BUILD [SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_fuzzers.sh BUILD [SECONDS]}" && pwd)
seconds=${2:-300}
work="$build/fuzz"
mkdir -p "$work/logs" "$work/findings"
"$here/make_corpora.sh" "$work/seeds"
pids=""
for target in ${FUZZ_TARGETS:-ins_reader element_file symm_card ins_round_trip cif_reader}; do
    mkdir -p "$work/corpus/$target"
    dict=""
    [ -f "$here/$target.dict" ] && dict="-dict=$here/$target.dict"
    [ "$target" = ins_round_trip ] && dict="-dict=$here/ins_reader.dict"
    "$build/fuzz/fuzz_$target" "$work/corpus/$target" "$work/seeds/$target" $dict \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$work/findings/$target-" ${FUZZ_FLAGS:-} \
        > "$work/logs/$target.log" 2>&1 &
    pids="$pids $!"
done
status=0
for pid in $pids; do wait "$pid" || status=1; done
for target in ${FUZZ_TARGETS:-ins_reader element_file symm_card ins_round_trip cif_reader}; do
    echo "== $target"
    grep -E "^(#[0-9]+.*DONE|Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY" \
        "$work/logs/$target.log" || true
done
exit $status
