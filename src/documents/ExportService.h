#pragma once
// Writes one meeting to a file the user chose: a PDF rendered from the HTML document, or the
// Markdown document.
//   auto outcome = co_await ExportService::shared().exportPDF(data, options, chosenPath);
//   if (!outcome.ok) showError(outcome.errorMessage);
//
// The caller asks for the destination first (the save dialog lives with the screens; propose
// proposedFileName()). Only then are the screenshots read and encoded, on a worker thread; the
// PDF is rendered on the main thread and written atomically, so an earlier file at the chosen
// place is replaced only by a whole new one. A failure is logged, returned as a sentence for
// the user and announced through exportFailed().
//
// Threads: the service lives on the main thread; call its export operations there. The static
// document builders are pure functions of their inputs (buildHTML and visualWalkToHTML read
// screenshot files) and may run on any thread.
#include "ExportFormat.h"
#include "ExportOptions.h"
#include "MeetingExportData.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <qcoro/qcorotask.h>

namespace corvinta {

class PDFRenderOperation;

class ExportService : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        bool ok = false;
        QString errorMessage; // a sentence for the user; empty on success
    };

    // A PDF render that has not ended after `pdfTimeLimitMs` fails.
    explicit ExportService(QObject* parent = nullptr, int pdfTimeLimitMs = 120000);
    ~ExportService() override;

    // The one instance the screens use, made on first use and owned by the application object.
    static ExportService& shared();

    // Screenshots are embedded only from the meeting's own folder, which the caller names in
    // the data (MeetingExportData::from with the application's folder for that meeting).
    QCoro::Task<Outcome> exportPDF(MeetingExportData meeting, ExportOptions options, QString outputPath);
    QCoro::Task<Outcome> exportMarkdown(MeetingExportData meeting, ExportOptions options, QString outputPath);

    // The PDF renders in progress, each kept alive until its file is written or has failed.
    QList<QUuid> activeRenderIds() const { return m_activeRenders.keys(); }

    // File names. The stem of a title: the characters a file name cannot hold replaced by "-",
    // control characters dropped, blanks at both ends and dots at the start removed, at most 80
    // characters and a length that leaves room for the extension in 255 bytes; "Meeting" when
    // nothing is left.
    static QString sanitizeFilename(const QString& title);
    static QString proposedFileName(const QString& title, ExportFormat format);
    // The sentence a failed export shows: "Couldn't export the PDF to “Sync.pdf”: <reason>".
    static QString failureSentence(ExportFormat format, const QString& path, const QString& reason);

    // The documents.
    static QString buildMarkdown(const MeetingExportData& meeting, const ExportOptions& options);
    static QString buildHTML(const MeetingExportData& meeting, const ExportOptions& options);
    // The same document as UTF-8, built without the text conversion: what the PDF render loads.
    static QByteArray buildHTMLDocument(const MeetingExportData& meeting, const ExportOptions& options);
    static QString styleSheet();
    static QString markdownToHTML(const QString& text);
    static QString visualWalkToHTML(const QString& document, const QString& screenshotsDir);
    static QString inlineFormat(const QString& line);
    static QString applyPattern(const QString& text, const QString& open, const QString& close,
                                const QString& tag);
    static QString htmlEscape(const QString& text);
    // The data URL of an image file inside the folder; empty when it is outside or unreadable.
    static QString imageSource(const QString& path, const QString& screenshotsDir);

    static QString meetingDateText(const QDateTime& date);
    // The full month, the day and the year, in the default locale's order and words.
    static QString footerDateText(const QDate& date);
    static QString noteTimeText(const QDateTime& time);

Q_SIGNALS:
    // A sentence for the user; emitted on the main thread for every failed export.
    void exportFailed(const QString& message);

private:
    Outcome fail(const QString& message);

    // Keyed by each operation's own id; touched on the main thread only.
    QHash<QUuid, PDFRenderOperation*> m_activeRenders;
    int m_pdfTimeLimitMs;
};

} // namespace corvinta
