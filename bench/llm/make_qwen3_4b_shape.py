#!/usr/bin/python3
"""Writes a random-weight model of the text model's exact shape (Qwen3-4B: 36 layers, 2560 wide,
9728 feed-forward, 32 query and 8 key/value heads of 128, the Qwen vocabulary, tied embeddings)
in the tensor types of a Q4_K_M file, for speed measurements only.

    make_qwen3_4b_shape.py OUT.gguf LLAMA_SOURCE_DIR

The quantised blocks are random bytes with small, finite scales: the words mean nothing, the
arithmetic per token is the real model's. Needs llama.cpp's gguf-py and the fixture helpers
(tests/fixtures) on PYTHONPATH.
"""

import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "fixtures"))

import gguf  # noqa: E402
from gguf import GGMLQuantizationType, MODEL_TENSOR  # noqa: E402

from make_tiny_qwen import add_tokenizer, chat_template, qwen3_vocab, tensor_name  # noqa: E402

N_LAYER = 36
N_EMBD = 2560
N_FF = 9728
N_HEAD = 32
N_HEAD_KV = 8
HEAD_DIM = 128
CONTEXT_LENGTH = 40960

# Bytes per block of 256 weights.
Q4_K_BYTES = 144  # d, dmin (f16), 12 bytes of scales, 128 bytes of 4-bit values
Q6_K_BYTES = 210  # 128 low bits, 64 high bits, 16 int8 scales, d (f16)


def random_blocks(rng, rows, cols, qtype):
    assert cols % 256 == 0
    blocks = rows * (cols // 256)
    if qtype == GGMLQuantizationType.Q4_K:
        data = rng.integers(0, 256, size=(blocks, Q4_K_BYTES), dtype=np.uint8)
        data[:, 0:4] = np.frombuffer(np.array([0.001, 0.0005], dtype=np.float16).tobytes(), dtype=np.uint8)
    else:
        data = rng.integers(0, 256, size=(blocks, Q6_K_BYTES), dtype=np.uint8)
        data[:, 192:208] = rng.integers(-8, 8, size=(blocks, 16), dtype=np.int8).view(np.uint8)
        data[:, 208:210] = np.frombuffer(np.array([0.001], dtype=np.float16).tobytes(), dtype=np.uint8)
    bytes_per_block = data.shape[1]
    return data.reshape(rows, (cols // 256) * bytes_per_block)


def uses_more_bits(layer, n_layer):
    # Where a Q4_K_M file keeps attention values and feed-forward output at 6 bits.
    return layer < n_layer // 8 or layer >= 7 * n_layer // 8 or (layer - n_layer // 8) % 3 == 2


def main(out, llama_dir):
    rng = np.random.default_rng(4)
    vocab = qwen3_vocab(llama_dir)
    n_vocab = len(vocab[0])
    writer = gguf.GGUFWriter(out, "qwen3")
    writer.add_name("qwen3-4b-shape")
    writer.add_file_type(gguf.LlamaFileType.MOSTLY_Q4_K_M)
    writer.add_context_length(CONTEXT_LENGTH)
    writer.add_embedding_length(N_EMBD)
    writer.add_block_count(N_LAYER)
    writer.add_feed_forward_length(N_FF)
    writer.add_head_count(N_HEAD)
    writer.add_head_count_kv(N_HEAD_KV)
    writer.add_key_length(HEAD_DIM)
    writer.add_value_length(HEAD_DIM)
    writer.add_rope_freq_base(1_000_000.0)
    writer.add_layer_norm_rms_eps(1e-6)
    add_tokenizer(writer, vocab, chat_template(llama_dir))

    def matrix(name, rows, cols, qtype):
        writer.add_tensor(name, random_blocks(rng, rows, cols, qtype), raw_dtype=qtype)

    def vector(name, n):
        writer.add_tensor(name, np.ones(n, dtype=np.float32))

    # Tied embeddings: the token embedding is also the output matrix, kept at 6 bits.
    matrix(tensor_name(MODEL_TENSOR.TOKEN_EMBD), n_vocab, N_EMBD, GGMLQuantizationType.Q6_K)
    vector(tensor_name(MODEL_TENSOR.OUTPUT_NORM), N_EMBD)
    for i in range(N_LAYER):
        more = GGMLQuantizationType.Q6_K if uses_more_bits(i, N_LAYER) else GGMLQuantizationType.Q4_K
        q4 = GGMLQuantizationType.Q4_K
        vector(tensor_name(MODEL_TENSOR.ATTN_NORM, i), N_EMBD)
        matrix(tensor_name(MODEL_TENSOR.ATTN_Q, i), N_HEAD * HEAD_DIM, N_EMBD, q4)
        matrix(tensor_name(MODEL_TENSOR.ATTN_K, i), N_HEAD_KV * HEAD_DIM, N_EMBD, q4)
        matrix(tensor_name(MODEL_TENSOR.ATTN_V, i), N_HEAD_KV * HEAD_DIM, N_EMBD, more)
        matrix(tensor_name(MODEL_TENSOR.ATTN_OUT, i), N_EMBD, N_HEAD * HEAD_DIM, q4)
        vector(tensor_name(MODEL_TENSOR.ATTN_Q_NORM, i), HEAD_DIM)
        vector(tensor_name(MODEL_TENSOR.ATTN_K_NORM, i), HEAD_DIM)
        vector(tensor_name(MODEL_TENSOR.FFN_NORM, i), N_EMBD)
        matrix(tensor_name(MODEL_TENSOR.FFN_GATE, i), N_FF, N_EMBD, q4)
        matrix(tensor_name(MODEL_TENSOR.FFN_UP, i), N_FF, N_EMBD, q4)
        matrix(tensor_name(MODEL_TENSOR.FFN_DOWN, i), N_EMBD, N_FF, more)
    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file(progress=False)
    writer.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
