#pragma once
// An English sentence embedding: a vector of fixed length for a text, or none for a text it
// cannot embed. This platform has no such embedding, so the retrieval index uses its hashed
// bag-of-words vector throughout; the interface lets an embedding be plugged in (tests use one
// with chosen vectors). Called only from the retrieval index's queue thread.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace corvinta {

class SentenceEmbedding
{
public:
    virtual ~SentenceEmbedding() = default;
    virtual std::optional<QList<double>> vector(const QString& text) = 0;
};

// Creates the embedding once, on first use; a factory that returns null means "none on this
// platform", which is remembered for the life of the index.
using SentenceEmbeddingFactory = std::function<std::unique_ptr<SentenceEmbedding>()>;

} // namespace corvinta
