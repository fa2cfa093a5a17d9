#pragma once
// The in-memory retrieval index over the meeting library and its search. This platform has no
// sentence embedding, so every window of a meeting's text gets the fallback vector (a hashed bag
// of words, kFallbackVectorComponents components, stored as float).
//
//   RAGService rag;
//   co_await rag.indexAllAsync(meetings);          // start-up: rebuild from the meeting list
//   rag.indexMeeting(meeting);                     // a new or changed meeting
//   QList<RAGService::SearchResult> hits = rag.search(u"budget review"_qs, meetings);
//
// Threads: every change of the index and every search runs on the service's own serial queue
// ("corvinta.rag.embedding", low priority), one block at a time, in the order queued.
// indexMeeting() and deleteMeeting() return at once; search() blocks its caller until every
// change queued before it and the search itself have run, so never call it from a block that
// already runs on the queue. indexAllAsync() and searchAsync() resume their caller on the
// caller's thread, also when the service is destroyed first. meetingIndexChanged() is emitted
// from the queue's thread. The object itself lives on the thread that created it.
//
// Ownership: the application state holds the service in a std::shared_ptr, and callers that
// search from worker threads hold a copy for as long as their work runs, so the index never
// goes away under a search; searches return no hits once the queue is being destroyed.
#include "SentenceEmbedding.h"

#include <Meeting.h>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace corvinta {

class SerialQueue;

class RAGService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFallbackVectorComponents = 512;
    static constexpr int kChunkWords = 150;
    static constexpr int kChunkOverlapWords = 30;

    struct MeetingEmbedding
    {
        QUuid meetingId;
        QString title;
        QString sourceText;
        QList<QString> chunks;
        QList<QList<float>> chunkVectors;
        // Kept so that a search does not redo per-chunk work over the whole library: the chunks
        // lower-cased in the index's locale (UTF-8) and each stored vector's length √Σv².
        QList<QByteArray> foldedChunks;
        QList<double> chunkNorms;
    };

    struct SearchResult
    {
        QUuid id;
        Meeting meeting;
        double relevanceScore = 0;
        QString matchedExcerpt;
    };

    // embeddingFactory: creates the sentence embedding on first use (default: none, this
    // platform has none). locale: folds case for the locale-aware containment tests.
    explicit RAGService(SentenceEmbeddingFactory embeddingFactory = {}, QLocale locale = QLocale(),
                        QObject* parent = nullptr);
    ~RAGService() override;

    QCoro::Task<> indexAllAsync(QList<Meeting> meetings);
    void indexMeeting(const Meeting& meeting);
    void deleteMeeting(const QUuid& meetingId);
    QList<SearchResult> search(const QString& query, const QList<Meeting>& meetings);
    QCoro::Task<QList<SearchResult>> searchAsync(QString query, QList<Meeting> meetings);

    // A copy of the index as it stands after every change queued before this call.
    QHash<QUuid, MeetingEmbedding> meetingIndex();

    // The text steps of indexing and search, pure and thread-safe.
    static QString stripMarkdown(const QString& markdown);
    static QList<QString> chunkText(const QString& text, int chunkSize, int overlap);
    static QList<double> bagOfWordsVector(const QString& text);
    static double cosineSimilarity(const QList<double>& a, const QList<double>& b);
    // The same against a vector as the index stores it.
    static double cosineToStored(const QList<double>& a, const QList<float>& b);
    static QString extractExcerpt(const QString& text, const QString& query);

Q_SIGNALS:
    void meetingIndexChanged();

private:
    // Queue thread only.
    void indexMeetingOnQueue(const Meeting& meeting);
    QList<SearchResult> searchOnQueue(const QString& query, const QList<Meeting>& meetings);
    QList<double> vectorFor(const QString& text);

    SentenceEmbeddingFactory m_embeddingFactory;
    const QLocale m_locale;
    QHash<QUuid, MeetingEmbedding> m_meetingIndex;                       // queue thread only
    std::optional<std::unique_ptr<SentenceEmbedding>> m_cachedEmbedding; // queue thread only;
                                                                         // holds null for "none"
    // Declared last so that it is destroyed first: the running block finishes and the queued
    // ones are dropped before the state they use goes away.
    std::unique_ptr<SerialQueue> m_embeddingQueue;
};

} // namespace corvinta
