#!/bin/bash
# Throughput of `tesselplay --render DIR/` on N cores against N times one
# core's: the files are rendered with -j 1 pinned to one core, then with -j N
# pinned to N cores, each the best of RUNS runs, into a new folder under
# OUT_PARENT (default /tmp: the page cache; a RAM folder such as /dev/shm
# measures the kernel zeroing its pages as well).
#   bench/parallel_render.sh TESSELPLAY N FILE...
set -euo pipefail
tesselplay=$1 cores=$2
shift 2
runs=${RUNS:-3}
first=${FIRST_CORE:-0}  # the cores used are FIRST_CORE .. FIRST_CORE + N - 1
out=$(mktemp -d "${OUT_PARENT:-/tmp}/parallel-render.XXXXXX")
trap 'rm -rf "$out"' EXIT

best() {  # best wall time of $runs runs of: taskset CPUS tesselplay -j JOBS
    local cpus=$1 jobs=$2 best= t
    shift 2
    for _ in $(seq "$runs"); do
        rm -rf "$out"/*
        local start=$(date +%s.%N)
        taskset -c "$cpus" "$tesselplay" -q -j "$jobs" --render "$out/" "$@" >/dev/null
        t=$(echo "$(date +%s.%N) - $start" | bc -l)
        if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    done
    echo "$best"
}

one=$(best "$first" 1 "$@")
many=$(best "$first-$((first + cores - 1))" "$cores" "$@")
printf '%d files: 1 core %.3f s, %d cores %.3f s: %.2fx, %.0f %% of %d x one core\n' \
    "$#" "$one" "$cores" "$many" "$(echo "$one / $many" | bc -l)" \
    "$(echo "100 * $one / ($many * $cores)" | bc -l)" "$cores"
