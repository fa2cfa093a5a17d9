#!/usr/bin/env bash
# Makes the random-weight model of the text model's shape (about 2.5 GB, once), builds
# llama-bench, and runs our benchmark against it on the same file and thread count.
#   bench/llm/run-text-bench.sh [THREADS [REPS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
models="$root/build/bench-models"
model="$models/qwen3-4b-shape-Q4_K_M.gguf"
mkdir -p "$models"
if [ ! -s "$model" ]; then
  PYTHONPATH="$root/.deps/llama.cpp/gguf-py" /usr/bin/python3 "$root/bench/llm/make_qwen3_4b_shape.py" \
    "$model.tmp" "$root/.deps/llama.cpp"
  mv "$model.tmp" "$model"
fi
tool=$("$root/bench/llm/build-llama-bench.sh" | tail -1)
cmake --build "$root/build" --target bench_text_model >/dev/null
args=(--model "$model" --llama-bench "$tool")
if [ $# -ge 1 ]; then args+=(--threads "$1"); fi
if [ $# -ge 2 ]; then args+=(--reps "$2"); fi
"$root/build/bench/llm/bench_text_model" "${args[@]}"
