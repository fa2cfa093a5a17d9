/*
 * Ranks meetings by how well their text matches a query. Indexing takes a meeting's summary, or
 * its transcript when there is none, cuts it into overlapping word chunks and stores a vector for
 * each; a search compares the query's vector with them, adds bonuses for literal matches and sorts
 * what passes a threshold. Meetings without an index entry are matched by plain text instead. The
 * index and the lazily created embedding are shared state used in blocks on one serial queue,
 * which is why the methods ending in OnQueue, and vectorFor(), must run there. Callers either
 * block on the queue or await a promise.
 */
#include "RAGService.h"

#include "SerialQueue.h"
#include "TextUtils.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvinta {

namespace {

QString fullTranscriptOf(const Meeting& meeting)
{
    return meeting.fullTranscript();
}

// The line ends at which stripMarkdown() splits, so its line-start patterns see one line at a
// time.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Spaces and tabs at both ends; line breaks stay.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Compares the components both vectors have and takes both lengths over that same part. Empty or
// all-zero input gives 0 instead of a division by zero. Floats are widened to double before they
// are multiplied.
template <typename A, typename B> double cosineOf(const QList<A>& a, const QList<B>& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n == 0)
        return 0;
    double dot = 0;
    double sumA = 0;
    double sumB = 0;
    const A* pa = a.constData();
    const B* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const double x = pa[i];
        const double y = pb[i];
        dot += x * y;
        sumA += x * x;
        sumB += y * y;
    }
    const double d = std::sqrt(sumA) * std::sqrt(sumB);
    return d > 0 ? dot / d : 0;
}

// 64-bit FNV-1a over the UTF-16 units, low byte first. The result is the same in every run and on
// every byte order, which a seeded hash such as qHash() does not promise.
quint64 fnv1a(QStringView token)
{
    quint64 hash = 14695981039346656037ULL;
    for (QChar c : token) {
        const char16_t unit = c.unicode();
        hash ^= quint64(unit & 0xFF);
        hash *= 1099511628211ULL;
        hash ^= quint64(unit >> 8);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

RAGService::RAGService(SentenceEmbeddingFactory embeddingFactory, QLocale locale, QObject* parent)
    : QObject(parent), m_embeddingFactory(std::move(embeddingFactory)), m_locale(std::move(locale)),
      m_embeddingQueue(
          std::make_unique<SerialQueue>(QStringLiteral("corvinta.rag.embedding"), QThread::LowPriority))
{
}

RAGService::~RAGService()
{
    // The queue goes first, while the index and the embedding still exist, because its blocks use
    // them through this.
    m_embeddingQueue.reset();
}

QCoro::Task<> RAGService::indexAllAsync(QList<Meeting> meetings)
{
    // The promise is finished when the block has run, or when a block dropped because the
    // service is going away lets go of it: either way this caller resumes.
    std::shared_ptr<QPromise<void>> promise(new QPromise<void>(), [](QPromise<void>* p) {
        // A QPromise destroyed unfinished would cancel its future; finishing it first lets the
        // awaiting caller resume normally. After a block that ran, this is a second finish and
        // changes nothing.
        p->finish();
        delete p;
    });
    // The future is taken here because the promise moves into the block below.
    QFuture<void> done = promise->future();
    promise->start();
    // Only the block holds the promise, so dropping the block releases it.
    m_embeddingQueue->async([this, meetings = std::move(meetings), promise = std::move(promise)] {
        // Clearing and refilling happen in one block, so a search on the same queue sees the old
        // index or the new one, not a half-filled one.
        m_meetingIndex.clear();
        for (const Meeting& meeting : meetings)
            indexMeetingOnQueue(meeting);
        Q_EMIT meetingIndexChanged();
        promise->finish();
    });
    co_await done;
}

void RAGService::indexMeeting(const Meeting& meeting)
{
    // The block keeps its own copy of the meeting, since this method returns without waiting. The
    // signal is emitted from the block, after the entry is in place.
    m_embeddingQueue->async([this, meeting] {
        indexMeetingOnQueue(meeting);
        Q_EMIT meetingIndexChanged();
    });
}

void RAGService::deleteMeeting(const QUuid& meetingId)
{
    m_embeddingQueue->async([this, meetingId] {
        if (m_meetingIndex.remove(meetingId) > 0)
            Q_EMIT meetingIndexChanged();
    });
}

QList<RAGService::SearchResult> RAGService::search(const QString& query, const QList<Meeting>& meetings)
{
    try {
        // Capturing by reference works because sync() holds this caller until the block has run. A
        // stopped queue counts as no hits.
        return m_embeddingQueue->sync([&] { return searchOnQueue(query, meetings); });
    } catch (const SerialQueueStopped&) {
        return {};
    }
}

QCoro::Task<QList<RAGService::SearchResult>> RAGService::searchAsync(QString query, QList<Meeting> meetings)
{
    // As in indexAllAsync(): only the block holds the promise, so a dropped block finishes it
    // and the caller resumes, then with no hits. The hits are written before the promise is
    // finished and read after it.
    std::shared_ptr<QPromise<void>> promise(new QPromise<void>(), [](QPromise<void>* p) {
        p->finish();
        delete p;
    });
    // Shared by the block and this coroutine, so the list is still there, and empty, if the block
    // is dropped.
    auto hits = std::make_shared<QList<SearchResult>>();
    QFuture<void> done = promise->future();
    promise->start();
    m_embeddingQueue->async(
        [this, query = std::move(query), meetings = std::move(meetings), hits, promise = std::move(promise)] {
            *hits = searchOnQueue(query, meetings);
            promise->finish();
        });
    co_await done;
    co_return std::move(*hits);
}

QHash<QUuid, RAGService::MeetingEmbedding> RAGService::meetingIndex()
{
    try {
        // Returns a copy made on the queue, so the caller can read it while later blocks change
        // the index.
        return m_embeddingQueue->sync([this] { return m_meetingIndex; });
    } catch (const SerialQueueStopped&) {
        return {};
    }
}

QList<double> RAGService::vectorFor(const QString& text)
{
    // The factory runs at the first text that needs a vector, not in the constructor. A null
    // result is remembered as well, so a missing embedding is not asked for again with each chunk.
    if (!m_cachedEmbedding.has_value())
        m_cachedEmbedding = m_embeddingFactory ? m_embeddingFactory() : nullptr;
    if (*m_cachedEmbedding) {
        // The embedding may give no vector for a particular text; that text alone then falls back
        // to the bag of words.
        if (std::optional<QList<double>> vector = (*m_cachedEmbedding)->vector(text))
            return *std::move(vector);
    }
    return bagOfWordsVector(text);
}

void RAGService::indexMeetingOnQueue(const Meeting& meeting)
{
    const QString summary = meeting.summary.value_or(QString());
    const QString text = !summary.isEmpty() ? stripMarkdown(summary) : fullTranscriptOf(meeting);
    if (text.isEmpty())
        return;
    MeetingEmbedding entry;
    entry.meetingId = meeting.id;
    entry.title = meeting.title;
    entry.sourceText = text;
    entry.chunks = chunkText(text, kChunkWords, kChunkOverlapWords);
    entry.chunkVectors.reserve(entry.chunks.size());
    entry.foldedChunks.reserve(entry.chunks.size());
    entry.chunkNorms.reserve(entry.chunks.size());
    // The vectors, norms and folded texts are appended once per chunk, so one index addresses the
    // same chunk in all four lists.
    for (const QString& chunk : std::as_const(entry.chunks)) {
        const QList<double> vector = vectorFor(chunk);
        QList<float> stored(vector.size());
        double sum = 0;
        for (qsizetype i = 0; i < vector.size(); ++i) {
            stored[i] = float(vector[i]);
            // The norm is summed from the rounded floats, not the original doubles, because the
            // search multiplies by those same floats.
            sum += double(stored[i]) * double(stored[i]);
        }
        entry.chunkVectors.append(std::move(stored));
        entry.chunkNorms.append(std::sqrt(sum));
        entry.foldedChunks.append(m_locale.toLower(chunk).toUtf8());
    }
    m_meetingIndex.insert(meeting.id, std::move(entry));
}

QList<RAGService::SearchResult> RAGService::searchOnQueue(const QString& query,
                                                          const QList<Meeting>& meetings)
{
    QList<SearchResult> results;
    const QString q = trimBlanks(query);
    if (q.isEmpty())
        return results;
    const QList<double> queryVector = vectorFor(q);
    const qsizetype wordCount = q.split(u' ', Qt::SkipEmptyParts).size();
    // One or two words are treated as a keyword search, where finding them literally in a chunk
    // counts extra; longer questions rely on the similarity alone.
    const bool boostContainment = wordCount == 1 || wordCount == 2;
    const QString foldedQuery = m_locale.toLower(q);
    const QByteArray foldedQueryUtf8 = foldedQuery.toUtf8();

    // The cosine against a chunk vector of the query's length, with the sums in the same order
    // as cosineSimilarity(): the dot product runs over the query's non-zero components only
    // (the others add exact zeros) and the chunk's length was summed when it was indexed.
    QList<qsizetype> nonZero;
    double queryNormSquared = 0;
    for (qsizetype i = 0; i < queryVector.size(); ++i) {
        queryNormSquared += queryVector[i] * queryVector[i];
        if (queryVector[i] != 0)
            nonZero.append(i);
    }
    const double queryNorm = std::sqrt(queryNormSquared);
    const auto similarity = [&](const MeetingEmbedding& entry, qsizetype chunk) {
        const QList<float>& vector = entry.chunkVectors[chunk];
        // The stored norm covers the whole chunk vector, so it does not fit when the lengths
        // differ; cosineToStored() then sums both lengths over the shared part.
        if (vector.size() != queryVector.size() || queryVector.isEmpty())
            return cosineToStored(queryVector, vector);
        double dot = 0;
        for (qsizetype i : nonZero)
            dot += queryVector[i] * double(vector[i]);
        const double d = queryNorm * entry.chunkNorms[chunk];
        return d > 0 ? dot / d : 0.0;
    };
    // Compares UTF-8 bytes, as the folded chunks are stored that way. Query and chunks were
    // lower-cased with the same locale, so the match ignores case.
    const auto chunkContains = [&](const QByteArray& chunk) {
        return memmem(chunk.constData(), size_t(chunk.size()), foldedQueryUtf8.constData(),
                      size_t(foldedQueryUtf8.size())) != nullptr;
    };

    for (const Meeting& meeting : meetings) {
        const auto entry = m_meetingIndex.constFind(meeting.id);
        if (entry != m_meetingIndex.constEnd()) {
            // Starting at 0 means a chunk must score above zero to become the excerpt. A meeting
            // that matches by title alone scores 0 + 0.2, passes the 0.12 threshold and is
            // returned with an empty excerpt.
            double best = 0;
            QString bestChunk;
            for (qsizetype i = 0; i < entry->chunks.size(); ++i) {
                double s = similarity(*entry, i);
                // The bonus is enough by itself: a chunk with similarity 0 that contains the word
                // gets 0.15 and passes 0.12. The cap keeps 0.9 + 0.15 at 1.0.
                if (boostContainment && chunkContains(entry->foldedChunks[i]))
                    s = std::min(s + 0.15, 1.0);
                if (s > best) {
                    best = s;
                    bestChunk = entry->chunks[i];
                }
            }
            const double score =
                m_locale.toLower(meeting.title).contains(foldedQuery) ? std::min(best + 0.2, 1.0) : best;
            if (score > 0.12)
                results.append(SearchResult{QUuid::createUuid(), meeting, score, bestChunk});
        } else {
            // Without an entry the whole query must occur as one phrase in the summary or
            // transcript. Such a hit gets a fixed 0.4, which ranks it below strong indexed matches
            // and above weak ones.
            const QString haystack = meeting.summary.value_or(QString()) + u' ' + fullTranscriptOf(meeting);
            if (m_locale.toLower(haystack).contains(foldedQuery))
                results.append(SearchResult{QUuid::createUuid(), meeting, 0.4, extractExcerpt(haystack, q)});
        }
    }
    // Stable, so equal scores, such as several hits at 0.4, keep the order in which the caller
    // passed the meetings.
    std::stable_sort(results.begin(), results.end(), [](const SearchResult& a, const SearchResult& b) {
        return a.relevanceScore > b.relevanceScore;
    });
    return results;
}

QString RAGService::stripMarkdown(const QString& markdown)
{
    // Without the multiline option ^ matches only at the start of the subject, so headings are
    // removed line by line; emphasis and blank runs are handled after the lines are joined.
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+"));
    static const QRegularExpression emphasis(QStringLiteral("\\*{1,3}([^*\\n]+)\\*{1,3}"));
    static const QRegularExpression blankRun(QStringLiteral("\\n{3,}"));

    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the end so that the last line is added even without a line break; the
    // size test comes first and guards the access.
    for (qsizetype i = 0; i <= markdown.size(); ++i) {
        if (i == markdown.size() || isLineBreak(markdown[i])) {
            lines.append(markdown.mid(start, i - start));
            start = i + 1;
        }
    }
    for (QString& line : lines) {
        const QRegularExpressionMatch match = heading.match(line);
        if (match.hasMatch())
            line.remove(match.capturedStart(), match.capturedLength());
        // Checkboxes are tested before plain bullets: "- [ ] Call Ann" becomes "Call Ann", whereas
        // the bullet rule would leave "[ ] Call Ann".
        if (line.startsWith(u"- [ ] ") || line.startsWith(u"- [x] ") || line.startsWith(u"- [X] "))
            line.remove(0, 6);
        else if (line.startsWith(u"- ") || line.startsWith(u"* ") || line.startsWith(u"• "))
            line.remove(0, 2);
        if (line.startsWith(u"> "))
            line.remove(0, 2);
        // A rule turns into an empty line, and the blank-run pattern below then folds the gap
        // around it into a single blank line.
        if (line == u"---")
            line.clear();
    }
    QString text = lines.join(u'\n');
    text.replace(emphasis, QStringLiteral("\\1"));
    text.replace(blankRun, QStringLiteral("\n\n"));
    return text.trimmed();
}

// Neighbouring chunks share overlap words, so a phrase at a border stays whole in one of them if
// it is short enough. With 8 words, size 4 and overlap 1 the step is 3, giving words 1-4, 4-7 and
// 7-8.
QList<QString> RAGService::chunkText(const QString& text, int chunkSize, int overlap)
{
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // A text that fits in one chunk keeps its own spacing; longer ones are rejoined with single
    // spaces.
    if (words.size() <= chunkSize)
        return {text};
    QList<QString> chunks;
    // At least 1, or the loop would not advance when the overlap is as large as the chunk.
    const qsizetype step = std::max(1, chunkSize - overlap);
    for (qsizetype begin = 0; begin < words.size(); begin += step)
        chunks.append(words.mid(begin, chunkSize).join(u' '));
    return chunks;
}

// Stands in for a sentence embedding by hashing each word to one component of a fixed-length
// vector, so texts that share words point in similar directions. Word order plays no part.
QList<double> RAGService::bagOfWordsVector(const QString& text)
{
    const QString lower = text.toLower();
    // Tokens: maximal runs of letters and digits, by code point.
    QList<QStringView> tokens;
    qsizetype begin = -1;
    const qsizetype size = lower.size();
    // The extra step at i == size counts as a non-letter and closes a token that reaches the end
    // of the text.
    for (qsizetype i = 0; i <= size;) {
        char32_t cp = 0;
        qsizetype width = 1;
        if (i < size) {
            const QChar c = lower[i];
            // A surrogate pair is read as one code point and skipped as a whole, so letters
            // outside the basic plane stay inside their token.
            if (c.isHighSurrogate() && i + 1 < size && lower[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(c, lower[i + 1]);
                width = 2;
            } else {
                cp = c.unicode();
            }
        }
        const bool inToken = i < size && QChar::isLetterOrNumber(cp);
        if (inToken && begin < 0)
            begin = i;
        if (!inToken && begin >= 0) {
            const QStringView token = QStringView(lower).mid(begin, i - begin);
            // Tokens shorter than three graphemes are left out. The views point into lower, which
            // therefore has to outlive the loop that hashes them.
            if (text::graphemeCount(token) >= 3)
                tokens.append(token);
            begin = -1;
        }
        i += width;
    }
    QList<double> vector(kFallbackVectorComponents, 0.0);
    // Each token weighs its share of the text: with 4 tokens one adds 0.25 in size, and a word
    // used twice 0.5. The minimum of 1 avoids a division by zero; without tokens the vector stays
    // all zero and its cosine is 0.
    const double weight = 1.0 / double(std::max<qsizetype>(1, tokens.size()));
    for (QStringView token : std::as_const(tokens)) {
        const quint64 hash = fnv1a(token);
        // The hash's top bit picks the sign, so different words that land on the same component
        // may cancel out instead of always adding up.
        const double sign = (hash >> 63) ? -1.0 : 1.0;
        vector[qsizetype(hash % kFallbackVectorComponents)] += sign * weight;
    }
    return vector;
}

double RAGService::cosineSimilarity(const QList<double>& a, const QList<double>& b)
{
    return cosineOf(a, b);
}

double RAGService::cosineToStored(const QList<double>& a, const QList<float>& b)
{
    return cosineOf(a, b);
}

QString RAGService::extractExcerpt(const QString& text, const QString& query)
{
    // The search here folds case without the locale that searchOnQueue() used, so its match may
    // not be found again; the start of the text then serves as the excerpt.
    const qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text::graphemePrefix(text, 200);
    // The window is counted in graphemes so that neither end splits a character. In plain ASCII
    // text, a 6-letter query found at 200 gives the range 150 to 356.
    const qsizetype from = text::graphemesBefore(text, at, 50);
    const qsizetype to = text::graphemesAfter(text, at + query.size(), 150);
    return u'…' + text.mid(from, to - from) + u'…';
}

} // namespace corvinta
