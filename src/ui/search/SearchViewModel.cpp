/*
 * Takes the query from the screen, runs it against an index in a coroutine and puts the hits into
 * a results model it owns. runSearch() checks the input and raises the flags; search() waits for
 * the index, fills the model and lowers the busy flag. showsResults and countText are computed
 * from other fields, so code that changes those fields compares them before and after and emits
 * their signals.
 */
#include "SearchViewModel.h"

#include "AppState.h"
#include "RAGService.h"

namespace corvinta {

namespace {

QString trimBlanks(const QString& text)
{
    // Only spaces and tabs are cut; a line break stays, unlike with QString::trimmed(). For text
    // of blanks only, begin meets end and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

SearchViewModel::SearchViewModel(QObject* parent)
    : QObject(parent), m_results(new SearchResultsModel(QLocale(), this))
{
    // Covers row changes made through the model, such as keepMeetings(); the other input of
    // countText(), the searched flag, is handled in setHasSearched().
    connect(m_results, &SearchResultsModel::countChanged, this, &SearchViewModel::countTextChanged);
}

SearchViewModel::SearchViewModel(std::shared_ptr<RAGService> index, std::function<QList<Meeting>()> meetings,
                                 QObject* parent)
    : SearchViewModel(parent)
{
    m_index = std::move(index);
    m_meetings = std::move(meetings);
}

void SearchViewModel::setAppState(AppState* appState)
{
    if (m_appState == appState)
        return;
    // Without this the old state's meetingsChanged would go on filtering the hits against the new
    // state's meetings.
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    // A meeting deleted while its hit is listed (from the sheet the card opened) leaves the list
    // at once, not at the next search.
    if (m_appState)
        connect(m_appState, &AppState::meetingsChanged, this, [this] {
            if (m_results->count() == 0)
                return;
            QSet<QUuid> ids;
            for (const Meeting& meeting : m_appState->meetings())
                ids.insert(meeting.id);
            m_results->keepMeetings(ids);
        });
    Q_EMIT appStateChanged();
}

void SearchViewModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    // Taken before the assignment because it depends on m_query: after a search, going from "a" to
    // "ab" leaves it true and silent, while emptying the query turns it false.
    const bool showed = showsResults();
    m_query = query;
    Q_EMIT queryChanged();
    if (showed != showsResults())
        Q_EMIT showsResultsChanged();
}

void SearchViewModel::setIsSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

void SearchViewModel::setHasSearched(bool searched)
{
    if (m_hasSearched == searched)
        return;
    const bool showed = showsResults();
    const QString countBefore = countText();
    m_hasSearched = searched;
    Q_EMIT hasSearchedChanged();
    if (showed != showsResults())
        Q_EMIT showsResultsChanged();
    if (countBefore != countText())
        Q_EMIT countTextChanged();
}

QString SearchViewModel::countText() const
{
    if (!m_hasSearched || m_results->count() == 0)
        return {};
    return countText(m_results->count());
}

QString SearchViewModel::countText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
}

QStringList SearchViewModel::exampleQueries()
{
    return {QStringLiteral("budget decisions"),   QStringLiteral("action items from last week"),
            QStringLiteral("performance issues"), QStringLiteral("hiring plan"),
            QStringLiteral("Q2 goals"),           QStringLiteral("open questions")};
}

void SearchViewModel::runSearch()
{
    // Trimming serves this test only; the index gets the query as typed, outer blanks included.
    if (trimBlanks(m_query).isEmpty())
        return;
    std::shared_ptr<RAGService> index = m_appState ? m_appState->sharedRagService() : m_index;
    QList<Meeting> meetings =
        m_appState ? m_appState->meetings() : (m_meetings ? m_meetings() : QList<Meeting>());
    // Checked before the flags go up: with no index, no search would run to lower the busy flag
    // again.
    if (!index)
        return;
    setIsSearching(true);
    setHasSearched(true);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and goes on
    // without its task object.
    search(std::move(index), m_query, std::move(meetings));
}

void SearchViewModel::runExample(const QString& example)
{
    setQuery(example);
    runSearch();
}

// The parameters are values because they must live in the coroutine's frame after runSearch() has
// returned; the shared pointer also keeps the index alive during the wait.
QCoro::Task<> SearchViewModel::search(std::shared_ptr<RAGService> index, QString query,
                                      QList<Meeting> meetings)
{
    // This object can be destroyed during the wait. The pointer is then null, and no member may be
    // touched after the co_await.
    QPointer<SearchViewModel> self(this);
    QCoro::Task<QList<RAGService::SearchResult>> running =
        index->searchAsync(std::move(query), std::move(meetings));
    QList<RAGService::SearchResult> hits = co_await running;
    if (!self)
        co_return;
    const QString countBefore = countText();
    m_results->setResults(std::move(hits));
    setIsSearching(false);
    if (countBefore != countText())
        Q_EMIT countTextChanged();
    Q_EMIT searchFinished();
}

void SearchViewModel::clear()
{
    setQuery(QString());
    // Emptied before the flag falls, so countText() is already empty in setHasSearched() and its
    // signal is not sent a second time.
    m_results->setResults({});
    setHasSearched(false);
}

void SearchViewModel::selectResult(int row)
{
    if (row < 0 || row >= m_results->count())
        return;
    // A copy, so the open meeting stays when its hit is removed or the results are replaced.
    m_selectedMeeting = m_results->results()[row].meeting;
    Q_EMIT selectedMeetingChanged();
}

void SearchViewModel::closeSelectedMeeting()
{
    if (!m_selectedMeeting)
        return;
    m_selectedMeeting.reset();
    Q_EMIT selectedMeetingChanged();
}

} // namespace corvinta
