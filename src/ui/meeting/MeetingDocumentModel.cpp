/*
 * Keeps one meeting in two copies, a snapshot taken when the id or the application state is set
 * and a live record found in the list by the snapshot's id, and works out from them what the
 * document shows. Both setters take the snapshot first and then refresh; later list changes arrive
 * through the links made in linkList. A refresh stores the record, hands its segments to the
 * transcript rows and then signals, so the getters read the new record. Regeneration and the
 * visual walk run as coroutines holding guarded pointers. The static functions towards the end
 * hold the display rules and touch no member.
 */
#include "MeetingDocumentModel.h"

#include "Log.h"
#include "ModelManager.h"
#include "Navigation.h"
#include "ScreenshotPaths.h"
#include "VisualWalkParser.h"
#include "VisualWalkService.h"

#include <QLocale>
#include <cmath>

namespace corvinta {

MeetingDocumentModel::MeetingDocumentModel(QObject* parent)
    : QObject(parent), m_transcriptRows(new TranscriptRowsModel(this))
{
    // The notes' empty state and the regenerate button depend on the meeting as well as on the
    // text model, so a new record has to announce them too.
    connect(this, &MeetingDocumentModel::meetingChanged, this, &MeetingDocumentModel::notesStateChanged);
}

void MeetingDocumentModel::setTranscriptSearch(const QString& text)
{
    if (m_transcriptSearch == text)
        return;
    m_transcriptSearch = text;
    m_transcriptRows->setQuery(text);
    Q_EMIT transcriptChanged();
}

void MeetingDocumentModel::setAppState(AppState* state)
{
    if (!m_appStateLinks.rebind(m_appState, state))
        return;
    if (state) {
        // The text model's status decides the notes' empty text, its button and whether
        // regenerating is allowed, so those are read again when it changes.
        m_appStateLinks << connect(state->modelManager(), &ModelManager::summarizationModelChanged, this,
                                   &MeetingDocumentModel::notesStateChanged);
        linkList(state->meetingModel());
    }
    // The snapshot comes first because refreshLive looks the row up by the snapshot's id. With a
    // null state the earlier snapshot stays and is what the document shows.
    takeSnapshot();
    refreshLive();
    Q_EMIT appStateChanged();
}

// The list reports which rows changed: only a change that may touch this meeting's row looks it
// up again (its own row changed, came or went, or the whole list was replaced).
void MeetingDocumentModel::linkList(MeetingListModel* list)
{
    // The id is read when a signal arrives, so the links stay right after setMeetingId. For a
    // change of rows 2 to 4, a meeting at row 3 refreshes and one at row 5 does not; a meeting not
    // in the list gives a negative row and never matches.
    const auto holdsThisMeeting = [this, list](int first, int last) {
        const int row = list->indexOf(m_snapshot.id);
        return row >= first && row <= last;
    };
    m_appStateLinks << connect(list, &QAbstractItemModel::dataChanged, this,
                               [this, holdsThisMeeting](const QModelIndex& from, const QModelIndex& to) {
                                   if (holdsThisMeeting(from.row(), to.row()))
                                       refreshLive();
                               })
                    << connect(list, &QAbstractItemModel::rowsInserted, this,
                               [this, holdsThisMeeting](const QModelIndex&, int first, int last) {
                                   if (holdsThisMeeting(first, last))
                                       refreshLive();
                               })
                    << connect(list, &QAbstractItemModel::rowsRemoved, this,
                               [this, list] {
                                   // Once rows are gone their old numbers say nothing about this
                                   // meeting, so its absence is tested instead. The refresh clears
                                   // m_listed, which keeps later removals from refreshing again.
                                   if (m_listed && list->indexOf(m_snapshot.id) < 0)
                                       refreshLive();
                               })
                    << connect(list, &QAbstractItemModel::modelReset, this,
                               &MeetingDocumentModel::refreshLive)
                    << connect(list, &QAbstractItemModel::layoutChanged, this,
                               &MeetingDocumentModel::refreshLive);
}

void MeetingDocumentModel::setMeetingId(const QString& id)
{
    if (m_meetingId == id)
        return;
    m_meetingId = id;
    takeSnapshot();
    refreshLive();
    Q_EMIT meetingIdChanged();
}

void MeetingDocumentModel::refreshLive()
{
    // Starts from the snapshot, so a meeting that has left the list, or a missing state, still
    // leaves a record to show.
    Meeting live = m_snapshot;
    const int row = m_appState ? m_appState->meetingModel()->indexOf(m_snapshot.id) : -1;
    m_listed = row >= 0;
    if (m_listed)
        live = m_appState->meetings()[row];
    // The record and the rows are replaced before the signal, since whoever handles meetingChanged
    // reads them through the getters.
    m_live = std::move(live);
    m_transcriptRows->setSegments(m_live.transcriptSegments);
    Q_EMIT meetingChanged();
}

// The snapshot is the record as it was when the document was opened for this id.
void MeetingDocumentModel::takeSnapshot()
{
    // The id and the state may be set in either order: the first setter stops here and the second
    // finds both.
    if (!m_appState || m_meetingId.isEmpty())
        return;
    const Meeting found = m_appState->meetingById(m_meetingId);
    // A null id means the lookup found nothing; the earlier snapshot is then kept.
    if (!found.id.isNull())
        m_snapshot = found;
}

Meeting MeetingDocumentModel::liveMeeting() const
{
    // Returns a copy, so a caller's record stays the same even if a refresh replaces m_live
    // meanwhile.
    return m_live;
}

bool MeetingDocumentModel::textModelReady() const
{
    return m_appState &&
           m_appState->modelManager()->summarizationModel().status == ModelKinds::ModelStatus::Ready;
}

QString MeetingDocumentModel::notesEmptyText() const
{
    const Meeting meeting = liveMeeting();
    // The error text is passed on only for a failed processing, because any non-empty text makes
    // notesEmptyState choose the failure message.
    return notesEmptyState(textModelReady(), meeting.fullTranscript().isEmpty(),
                           meeting.processingFailed() ? meeting.processingError : QString())
        .text;
}

QString MeetingDocumentModel::notesEmptyButton() const
{
    const Meeting meeting = liveMeeting();
    return notesEmptyState(textModelReady(), meeting.fullTranscript().isEmpty(),
                           meeting.processingFailed() ? meeting.processingError : QString())
        .button;
}

bool MeetingDocumentModel::regenerateEnabled() const
{
    // After a failed processing it processes the audio again, which begins with the speech model.
    if (liveMeeting().processingFailed())
        return !m_isRegeneratingNotes;
    return regenerateAllowed(m_isRegeneratingNotes, textModelReady());
}

QString MeetingDocumentModel::screenshotsFolder() const
{
    return m_appState ? m_appState->screenshotsPath(liveMeeting().id) : QString();
}

QVariantList MeetingDocumentModel::visualWalkSegments() const
{
    const Meeting meeting = liveMeeting();
    if (!isPresent(meeting.visualWalk))
        return {};
    const QString folder = screenshotsFolder();
    QVariantList result;
    for (const VisualWalkSegment& segment : VisualWalkParser::parse(*meeting.visualWalk, folder)) {
        QVariantMap entry;
        if (segment.kind == VisualWalkSegment::Kind::Text) {
            entry.insert(QStringLiteral("kind"), QStringLiteral("text"));
            entry.insert(QStringLiteral("text"), segment.text);
        } else {
            entry.insert(QStringLiteral("kind"), QStringLiteral("image"));
            entry.insert(QStringLiteral("url"), segment.url);
            entry.insert(QStringLiteral("caption"), segment.caption);
            // An image that is missing or lies outside the folder stays in the list with its
            // caption and is marked false here. The file is looked at on each read of the
            // property.
            entry.insert(QStringLiteral("accepted"),
                         isExistingFileInsideFolder(segment.url.toLocalFile(), folder));
        }
        result.append(entry);
    }
    return result;
}

QList<TranscriptSegment> MeetingDocumentModel::filteredSegments(const QString& query) const
{
    const QList<TranscriptSegment> all = m_live.transcriptSegments;
    QList<TranscriptSegment> result;
    // The positions index the unfiltered list, so matching and lookup must use the same copy. The
    // document's own search text and rows are left alone.
    for (int position : TranscriptRowsModel::matchingPositions(all, query))
        result.append(all[position]);
    return result;
}

void MeetingDocumentModel::setRegeneratingNotes(bool running)
{
    if (m_isRegeneratingNotes == running)
        return;
    m_isRegeneratingNotes = running;
    Q_EMIT notesStateChanged();
}

void MeetingDocumentModel::regenerateNotes()
{
    if (!m_appState || m_isRegeneratingNotes)
        return;
    // The flag goes up before the coroutine starts: a QCoro task runs at once and may finish
    // before the call returns, and a flag set afterwards would then stay up.
    setRegeneratingNotes(true);
    runRegeneration(QPointer<MeetingDocumentModel>(this), m_appState, liveMeeting().id);
}

// The document may close while the notes are written: the flag is only reset on a model that
// still exists.
QCoro::Task<> MeetingDocumentModel::runRegeneration(QPointer<MeetingDocumentModel> self,
                                                    QPointer<AppState> state, QUuid id)
{
    if (state) {
        QCoro::Task<> running = state->regenerateMeetingNotes(id);
        co_await running;
    }
    if (self)
        self->setRegeneratingNotes(false);
}

void MeetingDocumentModel::generateVisualWalk()
{
    // The service's own state is the guard, so a walk started from elsewhere on the same service
    // also blocks this one.
    if (!m_appState || m_appState->visualWalkService()->isGenerating())
        return;
    runVisualWalk(m_appState, liveMeeting().id);
}

QCoro::Task<> MeetingDocumentModel::runVisualWalk(QPointer<AppState> state, QUuid id)
{
    if (!state)
        co_return;
    QCoro::Task<> running = state->generateVisualWalk(id);
    co_await running;
}

void MeetingDocumentModel::deleteMeeting()
{
    // Passes a copy, which stays intact if removing the row makes refreshLive replace m_live
    // during the call.
    if (m_appState)
        m_appState->deleteMeeting(liveMeeting());
    Q_EMIT dismissRequested();
}

void MeetingDocumentModel::goToModels()
{
    if (m_appState)
        m_appState->navigation()->setSelectedNavItem(AppState::NavigationItem::Models);
}

QString MeetingDocumentModel::noteTimeText(const QDateTime& when) const
{
    return QLocale().toString(when.toLocalTime().time(), QLocale::ShortFormat);
}

QStringList MeetingDocumentModel::shownSections(const Meeting& meeting)
{
    QStringList ids{QStringLiteral("notes")};
    // The summary field holds the notes and briefSummary the short text; either one brings up this
    // section, the notes even when they are an empty string.
    if (isPresent(meeting.briefSummary) || meeting.summary.has_value())
        ids << QStringLiteral("summary");
    if (!meeting.userNotes.isEmpty())
        ids << QStringLiteral("userNotes");
    // The visual walk section comes with the captures, whether or not a walk has been generated
    // yet.
    if (!meeting.screenshots.isEmpty())
        ids << QStringLiteral("screenshots") << QStringLiteral("visualWalk");
    if (!meeting.transcriptSegments.isEmpty())
        ids << QStringLiteral("transcript");
    return ids;
}

QString MeetingDocumentModel::initialSection(const Meeting& meeting)
{
    // The first match wins: a meeting with a brief summary and a transcript but no notes opens on
    // "summary", and one with none of them falls through to "notes".
    if (meeting.summary.has_value())
        return QStringLiteral("notes");
    if (isPresent(meeting.briefSummary))
        return QStringLiteral("summary");
    if (!meeting.transcriptSegments.isEmpty())
        return QStringLiteral("transcript");
    return QStringLiteral("notes");
}

int MeetingDocumentModel::wordCount(const QString& text)
{
    // Line breaks do not separate words here: "one  two\nthree" counts as 2, "one" and
    // "two\nthree".
    return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

QString MeetingDocumentModel::wordCountLabel(const QString& text)
{
    return QLocale().toString(wordCount(text)) + QStringLiteral(" words");
}

QString MeetingDocumentModel::captureCountText(int count)
{
    return QString::number(count) + QStringLiteral(" capture") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString MeetingDocumentModel::headerDateText(const QDateTime& date, const QLocale& locale)
{
    // The locale's long date with the abbreviated weekday.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // A long format such as "dddd, MMMM d, yyyy" becomes "ddd, MMMM d, yyyy", so Monday is shown
    // as Mon; a format without "dddd" is used unchanged.
    format.replace(QStringLiteral("dddd"), QStringLiteral("ddd"));
    return locale.toString(date.toLocalTime().date(), format);
}

MeetingDocumentModel::NotesEmptyState MeetingDocumentModel::notesEmptyState(bool textModelReady,
                                                                            bool transcriptEmpty,
                                                                            const QString& processingFailure)
{
    // The order of the tests sets the priority: a failure is reported even when the text model is
    // missing too, and a missing model comes before a missing transcript.
    if (!processingFailure.isEmpty())
        return {processingFailure + QStringLiteral(" Choose Regenerate to try again."),
                QStringLiteral("Regenerate")};
    if (!textModelReady)
        return {
            QStringLiteral("Download the local AI model from the Models tab to generate private, on-device "
                           "meeting notes."),
            QStringLiteral("Go to Models")};
    if (transcriptEmpty)
        return {QStringLiteral("Transcribe the audio first, then generate notes."), QString()};
    return {QStringLiteral("The AI is ready \u2014 generate notes below."), QStringLiteral("Generate Notes")};
}

QString MeetingDocumentModel::vwStripMarkers(const QString& document)
{
    static const QString open = QStringLiteral("@@VWIMG:");
    static const QString close = QStringLiteral("@@");
    QString text = document;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, from);
        if (start < 0)
            break;
        const qsizetype innerStart = start + open.size();
        // Searching from innerStart keeps the "@@" that begins the marker from being taken for its
        // end.
        const qsizetype end = text.indexOf(close, innerStart);
        if (end < 0)
            break; // unterminated: it and what follows stay as they are
        // The first piece is dropped and the rest is the caption, bars included: "a.png|x|y" gives
        // "*x|y*". Without a bar there is no caption and the marker simply disappears.
        const QStringList pieces = text.mid(innerStart, end - innerStart).split(QLatin1Char('|'));
        QString replacement;
        if (pieces.size() >= 2)
            replacement =
                QStringLiteral("\n*") + pieces.mid(1).join(QLatin1Char('|')) + QStringLiteral("*\n");
        // The marker and the one character after it, when there is one.
        const qsizetype stop = std::min(text.size(), end + close.size() + 1);
        // For example "@@VWIMG:a.png|Login@@ next" becomes "\n*Login*\nnext": the blank after the
        // marker goes with it. The bound on stop covers a marker that ends the text.
        text.replace(start, stop - start, replacement);
        // Search on after the replacement, so a caption can never open a marker of its own.
        from = start + replacement.size();
    }
    return text;
}

bool MeetingDocumentModel::isSegPlaying(double startTime, double endTime, bool isPlaying, double currentTime)
{
    // A paused position above 0 still marks its segment, while a player at rest at 0 marks none,
    // though the first segment may start there.
    if (!isPlaying && !(currentTime > 0))
        return false;
    // The end is exclusive, so at 5 s the segment 5 to 9 matches and the one from 0 to 5 does not.
    return startTime <= currentTime && currentTime < endTime;
}

} // namespace corvinta
