#pragma once
// The transcript rows of the meeting document: the segments whose text holds the search, in
// stored order, as list rows (text, times, the time label). A new search removes and inserts
// only the rows it changes, so the view keeps the rows that stay (and any text selected in
// them); a new list of segments that equals the old one changes nothing.
//
//   TranscriptRowsModel rows;
//   rows.setSegments(meeting.transcriptSegments);
//   rows.setQuery(QStringLiteral("ship"));     // the rows without "ship" are removed
//
// Main thread only.
#include "TranscriptSegment.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class TranscriptRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the meeting document's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        SegmentIdRole = Qt::UserRole + 1,
        SegmentTextRole,
        StartTimeRole,
        EndTimeRole,
        TimeTextRole, // "0:05 – 0:09"
    };
    Q_ENUM(Role)

    explicit TranscriptRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_shown.size()); }

    // All segments of the meeting, in stored order; false when they equal the ones held (then
    // nothing changes).
    bool setSegments(const QList<TranscriptSegment>& segments);
    void setQuery(const QString& query);
    QString query() const { return m_query; }
    QList<TranscriptSegment> shownSegments() const;

    // The positions of the segments whose text contains `query` under a case-insensitive
    // comparison in `locale` (its own upper and lower case: Turkish "ı" and "İ", German "ß" and
    // "SS"), in stored order; every position for an empty query. The query is not trimmed.
    static QList<int> matchingPositions(const QList<TranscriptSegment>& segments, const QString& query,
                                        const QLocale& locale = QLocale());
    // Same id, text and times, in the same order.
    static bool sameSegments(const QList<TranscriptSegment>& a, const QList<TranscriptSegment>& b);

Q_SIGNALS:
    void countChanged();

private:
    // Changes the shown positions to `next` by removing and inserting runs of rows.
    void showPositions(const QList<int>& next);

    QList<TranscriptSegment> m_segments;
    QList<int> m_shown; // positions in m_segments, ascending
    QString m_query;
};

} // namespace corvinta
