#!/usr/bin/env bash
# Runs the speed benchmarks of this tree beside the same benchmarks built on an older
# commit, pinned to one core, alternating the two a number of times, and prints the
# median real-time factor ("rt") of each benchmark for both and their ratio.
#
#   bench/compare.sh BASE_COMMIT [CPU] [REPEATS] [FILTER]
#
# The older commit is checked out as a detached worktree under /tmp and gets this tree's
# bench/ sources, so both sides render exactly the same workload. The machine may be
# shared: the medians of the alternating runs keep a passing load from favouring a side.
set -euo pipefail
cd "$(git rev-parse --show-toplevel)"

base=$(git rev-parse --verify "${1:?usage: bench/compare.sh BASE_COMMIT [CPU] [REPEATS] [FILTER]}^{commit}")
cpu=${2:-2}
repeats=${3:-5}
filter=${4:-.}
jobs=${KG_BENCH_JOBS:-4}
base_dir=${KG_BENCH_BASE_DIR:-/tmp/kg-bench-base-${base:0:10}}
base_build=${KG_BENCH_BASE_BUILD:-build-bench}
out_dir=$(mktemp -d /tmp/kg-bench-compare.XXXXXX)

if [[ ! -d "$base_dir" ]]; then
    git worktree add --detach "$base_dir" "$base" >/dev/null
fi
rm -rf "$base_dir/bench"
cp -r bench "$base_dir/bench"

# The older tree needs only its benchmark; this tree's build keeps its own options.
cmake -S "$base_dir" -B "$base_dir/$base_build" -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_HOST_TESTS=OFF >/dev/null
if ! cmake --build "$base_dir/$base_build" -j "$jobs" --target kg_bench >/dev/null 2>&1; then
    # A benchmark of a newer API (an editor's, say) cannot build against the older tree: the
    # older tree keeps its own bench/ then, and only benchmarks present on both sides compare.
    echo "bench/ of this tree does not build on ${base:0:10}: using that commit's own bench/" >&2
    rm -rf "$base_dir/bench"
    git -C "$base_dir" checkout -- bench
    cmake --build "$base_dir/$base_build" -j "$jobs" --target kg_bench >/dev/null
fi
[[ -f build-test/CMakeCache.txt ]] || cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-test -j "$jobs" --target kg_bench >/dev/null

for ((r = 1; r <= repeats; ++r)); do
    for side in base new; do
        if [[ $side == base ]]; then exe="$base_dir/$base_build/bench/kg_bench"; else exe=build-test/bench/kg_bench; fi
        taskset -c "$cpu" "$exe" --benchmark_filter="$filter" --benchmark_format=json \
            --benchmark_min_time="${KG_BENCH_MIN_TIME:-0.5}" >"$out_dir/$side-$r.json" 2>/dev/null
    done
done

python3 - "$out_dir" "$repeats" "${base:0:10}" <<'PY'
import json, statistics, sys
out_dir, repeats, base = sys.argv[1], int(sys.argv[2]), sys.argv[3]
runs = {"base": {}, "new": {}}
order = []
for side in runs:
    for r in range(1, repeats + 1):
        with open(f"{out_dir}/{side}-{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                rt = b.get("rt", b.get("rtf", b.get("rt_factor")))
                if rt is None:
                    continue
                name = b["name"] + (f" [{b['label']}]" if b.get("label") else "")
                if name not in order:
                    order.append(name)
                runs[side].setdefault(name, []).append(rt)
width = max(len(n) for n in order)
print(f"{'benchmark':<{width}}  {'base ' + base:>16}  {'this tree':>10}  {'ratio':>6}   (median rt of {repeats})")
for name in order:
    b = runs["base"].get(name)
    n = runs["new"].get(name)
    mb = statistics.median(b) if b else float("nan")
    mn = statistics.median(n) if n else float("nan")
    print(f"{name:<{width}}  {mb:16.1f}  {mn:10.1f}  {mn / mb:6.2f}")
PY
echo "raw results: $out_dir"
