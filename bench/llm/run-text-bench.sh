#!/usr/bin/env bash
# Makes the random-weight model of the text model's shape (about 2.5 GB, once), builds
# llama-bench on our engine libraries, and runs our benchmark against it on the same file,
# thread count and CPU variant: first the variant chosen at run time, then the AVX2 variant
# (haswell) in both, which is what a build without the run-time choice ran.
#   bench/llm/run-text-bench.sh [THREADS [REPS]]
# The machine may be shared: every line carries the load average, and only figures of one run
# compare.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${CORVINTA_BUILD_DIR:-"$root/build"}
models=${CORVINTA_BENCH_MODELS:-"$build/bench-models"}
model="$models/qwen3-4b-shape-Q4_K_M.gguf"
mkdir -p "$models"
if [ ! -s "$model" ]; then
  PYTHONPATH="$root/.deps/llama.cpp/gguf-py" /usr/bin/python3 "$root/bench/llm/make_qwen3_4b_shape.py" \
    "$model.tmp" "$root/.deps/llama.cpp"
  mv "$model.tmp" "$model"
fi
cmake --build "$build" --target bench_text_model bench_llama_bench >/dev/null
tool="$build/bin/llama-bench"
# llama-bench loads the best variant beside its executable: a folder holding only the AVX2
# variant makes it run that one.
avx2="$build/bench-avx2-only"
mkdir -p "$avx2"
cp -f "$tool" "$avx2/llama-bench"
ln -sf "$build/bin/libggml-cpu-haswell.so" "$avx2/libggml-cpu-haswell.so"

args=(--model "$model")
if [ $# -ge 1 ]; then args+=(--threads "$1"); fi
if [ $# -ge 2 ]; then args+=(--reps "$2"); fi
echo "== the CPU variant chosen at run time"
"$build/bench/llm/bench_text_model" "${args[@]}" --llama-bench "$tool"
echo "== the AVX2 variant"
(cd "$avx2" && "$build/bench/llm/bench_text_model" "${args[@]}" --llama-bench "$avx2/llama-bench" \
  --variant haswell --no-estimate)
