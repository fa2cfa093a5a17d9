#pragma once
// A copy of a GGUF file with its metadata changed and its tensors kept: the kind of model file
// a user may place by hand, damaged or made to do harm.
//
//   ASSERT_TRUE(test::rewriteGguf(tiny, out, [](gguf_context* gguf) {
//       gguf_set_val_str(gguf, "qwen3.block_count", "two");
//   }));
//
// Links ggml (the test target names it).
#include <QFile>
#include <QString>
#include <functional>
#include <ggml.h>
#include <gguf.h>

namespace corvinta::test {

inline bool rewriteGguf(const QString& from, const QString& to,
                        const std::function<void(gguf_context*)>& change)
{
    ggml_context* tensors = nullptr;
    gguf_init_params params{/*no_alloc=*/false, /*ctx=*/&tensors};
    gguf_context* source = gguf_init_from_file(QFile::encodeName(from).constData(), params);
    if (!source)
        return false;
    gguf_context* copy = gguf_init_empty();
    gguf_set_kv(copy, source);
    for (int64_t t = 0; t < gguf_get_n_tensors(source); ++t)
        gguf_add_tensor(copy, ggml_get_tensor(tensors, gguf_get_tensor_name(source, t)));
    change(copy);
    const bool written = gguf_write_to_file(copy, QFile::encodeName(to).constData(), /*only_meta=*/false);
    gguf_free(copy);
    gguf_free(source);
    ggml_free(tensors);
    return written;
}

} // namespace corvinta::test
