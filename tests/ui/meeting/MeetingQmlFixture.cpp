// What the meeting document's QML tests build on (Corvinta.MeetingTest): application states
// holding meetings made from recipes (MeetingFixture.h), and small file checks for the exports.
#include "AppState.h"
#include "MeetingFixture.h"
#include "QuickTestApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>

using namespace corvinta;

namespace {

class MeetingTestFixture : public QObject
{
    Q_OBJECT
public:
    explicit MeetingTestFixture(QObject* parent = nullptr) : QObject(parent) {}

    // Each recipe: title, summary, briefSummary (absent unless given; null stays absent),
    // transcript (texts), userNotes (texts), screenshots (count), visualWalk (bool), audio,
    // processingError (why its processing failed).
    Q_INVOKABLE corvinta::AppState* makeState(const QVariantList& recipes)
    {
        QList<corvinta::test::MeetingRecipe> list;
        for (const QVariant& entry : recipes) {
            const QVariantMap m = entry.toMap();
            corvinta::test::MeetingRecipe recipe;
            if (m.contains(QStringLiteral("title")))
                recipe.title = m.value(QStringLiteral("title")).toString();
            const auto optionalText = [&m](const char* key) -> std::optional<QString> {
                const QVariant value = m.value(QLatin1String(key));
                if (!value.isValid() || value.isNull())
                    return std::nullopt;
                return value.toString();
            };
            recipe.summary = optionalText("summary");
            recipe.briefSummary = optionalText("briefSummary");
            recipe.transcript = m.value(QStringLiteral("transcript")).toStringList();
            recipe.userNotes = m.value(QStringLiteral("userNotes")).toStringList();
            recipe.screenshots = m.value(QStringLiteral("screenshots")).toInt();
            recipe.visualWalk = m.value(QStringLiteral("visualWalk")).toBool();
            recipe.audio = m.value(QStringLiteral("audio")).toString();
            recipe.processingError = m.value(QStringLiteral("processingError")).toString();
            list.append(recipe);
        }
        AppState* state = m_app.makeAppState([&list](const QString& data) {
            QList<Meeting> meetings;
            for (const auto& recipe : list)
                meetings.append(corvinta::test::makeMeeting(recipe, data));
            return meetings;
        });
        QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
        return state;
    }
    Q_INVOKABLE void setModelsReady(corvinta::AppState* state, bool ready)
    {
        m_app.setModelsReady(state, ready);
    }
    Q_INVOKABLE void setSpeechModel(corvinta::AppState* state, int status)
    {
        m_app.setSpeechModel(state, status, 0);
    }

    // A path in the test's output folder; a name without "/" is a folder, which is made.
    Q_INVOKABLE QString outputPath(const QString& name) const
    {
        const QString path = m_out.path() + QLatin1Char('/') + name;
        if (!name.contains(QLatin1Char('/')))
            QDir().mkpath(path);
        return path;
    }
    Q_INVOKABLE bool exists(const QString& path) const { return QFileInfo(path).isFile(); }
    Q_INVOKABLE QString readText(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE bool writeText(const QString& path, const QString& text) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
    }
    // The file a URL names, as the exporter reads it.
    Q_INVOKABLE QString localPath(const QUrl& url) const { return url.toLocalFile(); }
    // A folder at a path of the output folder (where a file was meant to go, say).
    Q_INVOKABLE bool makeFolder(const QString& path) const { return QDir().mkpath(path); }
    // The text of a PDF, as poppler's pdftotext reads it; empty when it is no PDF.
    Q_INVOKABLE QString pdfText(const QString& path) const
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        process.waitForFinished(60000);
        return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
    }
    // Images embedded in a PDF, as poppler's pdfimages lists them.
    Q_INVOKABLE int pdfImageCount(const QString& path) const
    {
        QProcess process;
        process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
        process.waitForFinished(60000);
        const QStringList lines =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return std::max(0, int(lines.size()) - 2);
    }

private:
    QuickTestApp m_app;
    QTemporaryDir m_out;
};

void registerFixture()
{
    qmlRegisterType<MeetingTestFixture>("Corvinta.MeetingTest", 1, 0, "MeetingFixture");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerFixture)

#include "MeetingQmlFixture.moc"
