#!/usr/bin/python3
"""Writes a random-weight ggml Whisper model of a given shape.

    make_ggml_whisper.py out.bin --preset large-v3-turbo        # speed measurements
    make_ggml_whisper.py out.bin --preset one-layer-en --timed  # tests that need segments

The vocabulary is synthetic (whisper.cpp adds its special tokens itself), the weights are
normal noise and the mel filter bank is a plain triangular one: the model transcribes nothing
useful, but every matrix has the real shape, so encoder and decoder do the real work.

--timed (English presets only) makes the decoder follow a fixed chain whatever the audio:
start of transcript -> <|0.00|> -> one text token -> <|5.00|> <|5.00|> -> end of text, so
every window yields one timed segment of 5 s and the run moves on by 5 s. The decoder's attention outputs
are zero; the first block's MLP maps each chain token's own embedding dimension onto the
next token's, and the output projection (tied to the embedding) then favours that token.
"""
import argparse
import os
import struct

import numpy as np

PRESETS = {
    # vocab, audio ctx, state, heads, audio layers, text ctx, text layers, mels
    "large-v3-turbo": (51866, 1500, 1280, 20, 32, 448, 4, 128),
    "small": (51865, 1500, 768, 12, 12, 448, 12, 80),
    "tiny-en": (51864, 1500, 384, 6, 4, 448, 4, 80),
    "one-layer-en": (51864, 1500, 384, 6, 1, 448, 1, 80),
}
TEXT_VOCAB = 50256  # ordinary tokens written to the file; whisper.cpp adds the special ones


def mel_filters(n_mels, n_fft=201):
    edges = np.linspace(0, n_fft - 1, n_mels + 2)
    bins = np.arange(n_fft)
    filters = np.zeros((n_mels, n_fft), dtype=np.float32)
    for m in range(n_mels):
        left, centre, right = edges[m], edges[m + 1], edges[m + 2]
        rise = (bins - left) / max(centre - left, 1e-6)
        fall = (right - bins) / max(right - centre, 1e-6)
        filters[m] = np.clip(np.minimum(rise, fall), 0, None) * 0.01
    return filters


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--preset", choices=sorted(PRESETS), default="tiny-en")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timed", action="store_true")
    args = parser.parse_args()
    n_vocab, n_audio_ctx, n_state, n_head, n_audio_layer, n_text_ctx, n_text_layer, n_mels = PRESETS[args.preset]
    rng = np.random.default_rng(args.seed)
    timed = args.timed
    if timed and n_vocab != 51864:
        parser.error("--timed needs an English preset")
    # English vocabulary: end of text 50256, start of transcript 50257, timestamps from 50363
    # in steps of 20 ms.
    eot, sot, ts_begin, text_token = 50256, 50257, 50363, 1000
    chain = [sot, ts_begin, text_token, ts_begin + 250, eot]

    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    # Written beside and renamed when whole: a test of another run that reads the model while
    # this one makes it again sees the old file or the new one, never half of one.
    partial = args.out + ".partial"
    with open(partial, "wb") as out:
        out.write(struct.pack("<I", 0x67676D6C))
        out.write(struct.pack("<11i", n_vocab, n_audio_ctx, n_state, n_head, n_audio_layer, n_text_ctx,
                              n_state, n_head, n_text_layer, n_mels, 1))
        filters = mel_filters(n_mels)
        out.write(struct.pack("<ii", *filters.shape))
        out.write(filters.tobytes())
        out.write(struct.pack("<i", TEXT_VOCAB))
        for i in range(TEXT_VOCAB):
            # whisper.cpp looks up the blank token " " (GPT-2 id 220) to suppress it
            word = b" " if i == 220 else (" " + np.base_repr(i, 36).lower()).encode()
            out.write(struct.pack("<I", len(word)))
            out.write(word)

        def tensor(name, shape, kind, data=None):
            # shape in PyTorch order; ggml wants it reversed
            if data is not None:
                data = data.astype(np.float32)
            elif kind == "ones":
                data = np.ones(shape, dtype=np.float32)
            elif kind == "zeros":
                data = np.zeros(shape, dtype=np.float32)
            else:
                data = (rng.standard_normal(shape, dtype=np.float32) * 0.02)
            override = timed_override(name, shape)
            if override is not None:
                data = override
            f16 = kind == "f16"
            if f16:
                data = data.astype(np.float16)
            encoded = name.encode()
            out.write(struct.pack("<iii", len(shape), len(encoded), 1 if f16 else 0))
            for dim in reversed(shape):
                out.write(struct.pack("<i", dim))
            out.write(encoded)
            out.write(data.tobytes())

        def timed_override(name, shape):
            """The weights of the chain, or None for the ordinary random ones."""
            if not timed or not name.startswith("decoder."):
                return None
            if name == "decoder.token_embedding.weight":
                data = np.zeros(shape, dtype=np.float32)
                for dim, token in enumerate(chain):
                    data[token, dim] = 1.0
                return data
            if name.endswith("attn.out.weight") or name.endswith(".mlp.2.weight") or name.endswith(".mlp.0.weight"):
                data = np.zeros(shape, dtype=np.float32)
                if name == "decoder.blocks.0.mlp.0.weight":
                    for dim in range(len(chain) - 1):
                        data[dim, dim] = 1.0  # hidden unit `dim` reads the token's own dimension
                if name == "decoder.blocks.0.mlp.2.weight":
                    for dim in range(len(chain) - 2):
                        data[dim + 1, dim] = 2.0   # raise the next token
                        data[dim, dim] = -2.0      # and lower the current one
                    # <|5.00|> repeats itself once (a closing pair, so the run moves on by 5 s
                    # rather than skipping the whole window) and then, with timestamps barred,
                    # leads to the end of text.
                    last = len(chain) - 2
                    data[last, last] = 2.0
                    data[last + 1, last] = 1.0
                return data
            if name == "decoder.positional_embedding":
                return np.zeros(shape, dtype=np.float32)
            return None

        def block(prefix, cross):
            parts = [("attn", "attn_ln")] + ([("cross_attn", "cross_attn_ln")] if cross else [])
            for attn, ln in parts:
                tensor(f"{prefix}.{ln}.weight", (n_state,), "ones")
                tensor(f"{prefix}.{ln}.bias", (n_state,), "zeros")
                tensor(f"{prefix}.{attn}.query.weight", (n_state, n_state), "f16")
                tensor(f"{prefix}.{attn}.query.bias", (n_state,), "zeros")
                tensor(f"{prefix}.{attn}.key.weight", (n_state, n_state), "f16")
                tensor(f"{prefix}.{attn}.value.weight", (n_state, n_state), "f16")
                tensor(f"{prefix}.{attn}.value.bias", (n_state,), "zeros")
                tensor(f"{prefix}.{attn}.out.weight", (n_state, n_state), "f16")
                tensor(f"{prefix}.{attn}.out.bias", (n_state,), "zeros")
            tensor(f"{prefix}.mlp_ln.weight", (n_state,), "ones")
            tensor(f"{prefix}.mlp_ln.bias", (n_state,), "zeros")
            tensor(f"{prefix}.mlp.0.weight", (4 * n_state, n_state), "f16")
            tensor(f"{prefix}.mlp.0.bias", (4 * n_state,), "zeros")
            tensor(f"{prefix}.mlp.2.weight", (n_state, 4 * n_state), "f16")
            tensor(f"{prefix}.mlp.2.bias", (n_state,), "zeros")

        tensor("encoder.positional_embedding", (n_audio_ctx, n_state), "f32")
        tensor("encoder.conv1.weight", (n_state, n_mels, 3), "f16")
        tensor("encoder.conv1.bias", (n_state, 1), "zeros")
        tensor("encoder.conv2.weight", (n_state, n_state, 3), "f16")
        tensor("encoder.conv2.bias", (n_state, 1), "zeros")
        for i in range(n_audio_layer):
            block(f"encoder.blocks.{i}", cross=False)
        tensor("encoder.ln_post.weight", (n_state,), "ones")
        tensor("encoder.ln_post.bias", (n_state,), "zeros")
        tensor("decoder.positional_embedding", (n_text_ctx, n_state), "f32")
        tensor("decoder.token_embedding.weight", (n_vocab, n_state), "f16")
        for i in range(n_text_layer):
            block(f"decoder.blocks.{i}", cross=True)
        tensor("decoder.ln.weight", (n_state,), "ones")
        tensor("decoder.ln.bias", (n_state,), "zeros")
    os.replace(partial, args.out)


if __name__ == "__main__":
    main()
