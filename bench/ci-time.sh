#!/usr/bin/env bash
# Times a CI run as CI makes it: a fresh clone of a commit (HEAD unless --commit), the engines'
# sources fetched, a cold build without a compiler cache and .ci/run with its two runs of every
# test; then, unless --no-single, one more run of the suite alone (one repetition, on the tree
# already built). The packages are expected to be installed.
#   bench/ci-time.sh [--cpus 0,1] [--commit REV] [--keep DIR] [--no-single]
# --cpus pins everything to those processors (taskset), as on a CI machine of that size.
# Prints the wall and CPU time of each phase (from scripts/test), of the whole run, the build's
# compile time by part (from ninja's log, in seconds of the steps) and the longest tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cpus=""
commit=HEAD
keep=""
single=1
while [ $# -gt 0 ]; do
  case $1 in
    --cpus) cpus=$2; shift 2 ;;
    --commit) commit=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --no-single) single=0; shift ;;
    *) echo "usage: $0 [--cpus LIST] [--commit REV] [--keep DIR] [--no-single]" >&2; exit 2 ;;
  esac
done

pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
if [ "$commit" = HEAD ] && [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "[ci-time] the working tree has uncommitted changes: this times HEAD without them"
fi
if [ -n "$keep" ]; then
  work=$keep
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/corvinta-ci-time-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
clone="$work/corvinta"
rm -rf "$clone"
git clone --quiet "$root" "$clone"
git -C "$clone" -c advice.detachedHead=false checkout --quiet --detach "$(git -C "$root" rev-parse "$commit")"

# No compiler cache and no launcher from the caller: a CI machine starts cold.
run_env=(env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER CCACHE_DISABLE=1)
echo "[ci-time] $(git -C "$clone" log -1 --format='%h %s'), on $("${pin[@]}" nproc) processors, in $clone"
status=0
"${run_env[@]}" "${pin[@]}" /usr/bin/time -f '%e %U %S' -o "$work/whole.time" \
  bash "$clone/.ci/run" >"$work/run.log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
  echo "[ci-time] .ci/run failed ($status); the end of its log ($work/run.log):"
  tail -n 30 "$work/run.log"
fi

single_line=""
if [ $single -eq 1 ] && [ $status -eq 0 ]; then
  "${run_env[@]}" "${pin[@]}" bash "$clone/scripts/test" --repeat until-fail:1 >"$work/single.log" 2>&1 || true
  single_line=$(grep -E '^\[test\] tests:' "$work/single.log" || true)
fi

echo
echo "Phases of .ci/run (wall, CPU of the finished commands):"
grep -E '^\[test\] [a-z ]+: ' "$work/run.log" | sed 's/^\[test\] /  /'
# Not "system": awk has a function of that name.
read -r wall user kernel <"$work/whole.time"
awk -v wall="$wall" -v user="$user" -v kernel="$kernel" \
  'BEGIN { printf "  measured around it: %.0f s wall, %.0f s CPU\n", wall, user + kernel }'
if [ -n "$single_line" ]; then
  echo "One repetition of the suite on the built tree:"
  echo "  ${single_line#\[test\] }"
fi

echo
echo "Build steps by part (seconds of the steps, from build/.ninja_log):"
python3 - "$clone/build/.ninja_log" <<'EOF'
import os
import sys
steps = {}
edges = {}
for line in open(sys.argv[1]):
    if line.startswith('#'):
        continue
    start, end, _, output, command = line.rstrip('\n').split('\t')
    # One step with several outputs is one line per output: counted once, by its first.
    edge = edges.setdefault((start, end, command), output)
    steps[edge] = (int(end) - int(start)) / 1000  # the last build of each output
def part(output):
    # Some generators name their outputs by absolute path.
    if os.path.isabs(output):
        output = os.path.relpath(output, os.path.dirname(os.path.abspath(sys.argv[1])))
    if output.startswith('engines/'):
        if '/ggml-cpu-' in output or '/ggml-cpu.dir' in output:
            return 'engines: ggml CPU variants'
        if 'ggml-vulkan' in output or 'vulkan-shaders' in output:
            return 'engines: Vulkan back end and shaders'
        return 'engines: the rest'
    if output.startswith('bench/'):
        return 'benchmarks'
    if output.startswith('tests/'):
        return 'tests'
    if output.startswith('src/ui/'):
        if '/.rcc/' in output or 'qmlcache' in output:
            return 'QML modules: compiled QML'
        return 'QML modules: the rest'
    if output.startswith('src/'):
        return 'our libraries and the application'
    return 'other'
totals = {}
for output, seconds in steps.items():
    key = part(output)
    totals.setdefault(key, [0.0, 0.0])
    totals[key][0 if output.endswith('.o') else 1] += seconds
whole = sum(a + b for a, b in totals.values())
for key, (compiles, others) in sorted(totals.items(), key=lambda item: -sum(item[1])):
    print(f'  {key:38s} {compiles + others:7.0f} s  {100 * (compiles + others) / whole:4.1f} %'
          f'  (links and generators {others:.0f} s)')
print(f'  {"all":38s} {whole:7.0f} s')
slowest = sorted(steps.items(), key=lambda item: -item[1])[:10]
print('Slowest steps:')
for output, seconds in slowest:
    print(f'  {seconds:6.1f} s  {output}')
EOF

echo
echo "Longest tests (average seconds of a run, from CTest's cost data):"
sort -k3 -g -r "$clone/build/Testing/Temporary/CTestCostData.txt" 2>/dev/null | awk 'NF == 3 { printf "  %6.1f s  %s\n", $3, $1 }' | head -n 15
exit $status
