// The entry point. For now it lists the meetings of the data folder in one window; the
// application state and the main window take over from here as they arrive.
#include "DataPaths.h"
#include "Log.h"
#include "Meeting.h"
#include "RecordJson.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QVariantList>
#include <algorithm>

namespace {

// Every "*.json" file of the meetings folder, newest first; a file that does not read is
// logged and skipped (and left untouched on disk).
QList<Meeting> loadMeetings()
{
    const QDir folder(corvinta::appDataPath(u"meetings"));
    QDir().mkpath(folder.path());
    QStringList names;
    QStringList paths;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (QFileInfo(name).suffix() == u"json") {
            names.append(name);
            paths.append(folder.filePath(name));
        }
    }
    QList<Meeting> meetings;
    QList<RecordResult<Meeting>> results = RecordJson::readMeetingFiles(paths);
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i])
            meetings.append(std::move(results[i]).value());
        else
            corvinta::logLine(u"AppState", QStringLiteral("Failed to load meeting ") + names.at(i) +
                                               QStringLiteral(": ") + results.at(i).error());
    }
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const Meeting& a, const Meeting& b) { return a.date > b.date; });
    return meetings;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvinta"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvinta"));

    QVariantList meetings;
    for (const Meeting& meeting : loadMeetings())
        meetings.append(QVariant::fromValue(meeting));

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("meetings"), meetings}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Corvinta/Main/Main.qml")));
    return QGuiApplication::exec();
}
