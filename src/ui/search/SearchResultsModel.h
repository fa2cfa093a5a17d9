#pragma once
// The hits of the last search that finished, best first, as rows for the result cards. The
// list is replaced whole when a search finishes; the hits of a meeting that is deleted go
// meanwhile. Main thread only.
#include "RAGService.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QSet>
#include <QUuid>
#include <QtQmlIntegration>

namespace corvinta {

class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the search view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ResultIdRole = Qt::UserRole + 1,
        MeetingIdRole,
        TitleRole,
        DateTextRole,
        ExcerptRole,
        ScoreRole,
        PercentageRole,
        BandRole,
    };
    Q_ENUM(Role)

    explicit SearchResultsModel(QLocale locale = QLocale(), QObject* parent = nullptr);

    int count() const { return int(m_results.size()); }
    const QList<RAGService::SearchResult>& results() const { return m_results; }
    void setResults(QList<RAGService::SearchResult> results);
    // Removes the hits whose meeting is not among `meetings`; the others keep their rows.
    void keepMeetings(const QSet<QUuid>& meetings);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The date line of a card: weekday, abbreviated month, day and time in the locale's form.
    static QString dateText(const QDateTime& date, const QLocale& locale);

Q_SIGNALS:
    void countChanged();

private:
    QLocale m_locale;
    QList<RAGService::SearchResult> m_results;
};

} // namespace corvinta
