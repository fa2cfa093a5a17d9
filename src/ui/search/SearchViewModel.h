#pragma once
// The state of the search screen: the query, the busy and searched flags, the hits of the last
// search that finished and the meeting whose sheet is open.
//
//   SearchViewModel search(rag, [&] { return appState.meetings(); });   // or appState: in QML
//   search.setQuery(u"budget"_qs);
//   search.runSearch();              // returns at once; results() fills when the index answers
//
// The search runs on the retrieval index's own queue (RAGService::searchAsync), so the window
// stays responsive while start-up indexing holds that queue: typing, clearing and scrolling go
// on and the search answers once the indexing has finished. Every search is independent:
// nothing cancels one, each replaces the hits whole when it finishes, and the first to finish
// clears the busy flag. The hits of a meeting deleted meanwhile leave the list at once. Main
// thread only.
#include "AppState.h"
#include "RAGService.h"
#include "SearchResultsModel.h"

#include <Meeting.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQmlIntegration>
#include <functional>
#include <memory>

namespace corvinta {

class SearchViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The application state whose meetings and index are searched (set by the screen).
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY hasSearchedChanged)
    // The results area is shown (rather than the introduction): searched and a query typed.
    Q_PROPERTY(bool showsResults READ showsResults NOTIFY showsResultsChanged)
    Q_PROPERTY(corvinta::SearchResultsModel* results READ results CONSTANT)
    // "1 result", "12 results"; empty while no count is shown.
    Q_PROPERTY(QString countText READ countText NOTIFY countTextChanged)
    Q_PROPERTY(QStringList exampleQueries READ exampleQueries CONSTANT)
    Q_PROPERTY(bool hasSelectedMeeting READ hasSelectedMeeting NOTIFY selectedMeetingChanged)
    Q_PROPERTY(corvinta::Meeting selectedMeeting READ selectedMeeting NOTIFY selectedMeetingChanged)
    // The open meeting's id as the meeting sheet takes it ("" while none is open).
    Q_PROPERTY(QString selectedMeetingId READ selectedMeetingId NOTIFY selectedMeetingChanged)
public:
    explicit SearchViewModel(QObject* parent = nullptr);
    // Without an application state: the index and where the meetings come from.
    SearchViewModel(std::shared_ptr<RAGService> index, std::function<QList<Meeting>()> meetings,
                    QObject* parent = nullptr);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* appState);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool isSearching() const { return m_isSearching; }
    bool hasSearched() const { return m_hasSearched; }
    bool showsResults() const { return m_hasSearched && !m_query.isEmpty(); }
    SearchResultsModel* results() const { return m_results; }
    QString countText() const;
    static QStringList exampleQueries();
    bool hasSelectedMeeting() const { return m_selectedMeeting.has_value(); }
    Meeting selectedMeeting() const { return m_selectedMeeting.value_or(Meeting()); }
    QString selectedMeetingId() const { return m_selectedMeeting ? m_selectedMeeting->idText() : QString(); }

    // Starts a search for the current query; a query of blanks only changes nothing.
    Q_INVOKABLE void runSearch();
    // An example chip: its text replaces the query, then the search starts.
    Q_INVOKABLE void runExample(const QString& example);
    // The clear button: query, hits and the searched flag go; a running search is not stopped.
    Q_INVOKABLE void clear();
    // A click on a card opens its meeting; closing the sheet clears it.
    Q_INVOKABLE void selectResult(int row);
    Q_INVOKABLE void closeSelectedMeeting();

    static QString countText(int count);

Q_SIGNALS:
    void appStateChanged();
    void queryChanged();
    void isSearchingChanged();
    void hasSearchedChanged();
    void showsResultsChanged();
    void countTextChanged();
    void selectedMeetingChanged();
    // A search has finished and its hits are in results().
    void searchFinished();

private:
    QCoro::Task<> search(std::shared_ptr<RAGService> index, QString query, QList<Meeting> meetings);
    void setIsSearching(bool searching);
    void setHasSearched(bool searched);

    QPointer<AppState> m_appState;
    std::shared_ptr<RAGService> m_index;
    std::function<QList<Meeting>()> m_meetings;
    QString m_query;
    bool m_isSearching = false;
    bool m_hasSearched = false;
    SearchResultsModel* m_results = nullptr;
    std::optional<Meeting> m_selectedMeeting;
};

} // namespace corvinta
