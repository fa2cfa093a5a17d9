#pragma once
// What the QML tests build their screens on: the real application types, made on a private
// temporary data folder (singleton TestApp in the tests' QML).
//
//   property AppState state: TestApp.makeAppState(3)        // three meetings on disk
//   property SettingsStore settings: TestApp.makeSettings()
//   property PermissionManager perms: TestApp.makePermissions(settings, true)
//   function init() { TestApp.releaseAll() }
//
// Everything made belongs to the singleton; releaseAll() (at the start of each test) lets go
// of what the test before the previous one made, whose screens are gone by then. Each
// AppState has a folder of its own. Hosts point at a closed port on 127.0.0.1, so nothing is downloaded.
#include "Meeting.h"
#include "QuickNote.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <vector>

namespace corvinta {

class AppState;
namespace test {
class CompositorSelection;
}
class NotificationCenter;
class PermissionManager;
class SettingsStore;
class X11WindowSource;

// A sound played into a sink of the test's sound server, for as long as the server takes to
// play it: `playing` turns false once the server has played all of it (or the player failed:
// `played` tells which).
class SoundPlayback : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool played READ played NOTIFY playingChanged)
public:
    SoundPlayback(const QString& file, const QString& sink, QObject* parent);
    ~SoundPlayback() override;
    bool playing() const;
    bool played() const;

Q_SIGNALS:
    void playingChanged();

private:
    QProcess m_process;
};

class QuickTestApp : public QObject
{
    Q_OBJECT
    // Compute threads of the assistant's text model in the states made after it is set (0: the
    // runtime's default). Tests that generate set 1, as CTest reserves one processor for them.
    Q_PROPERTY(int assistantThreads MEMBER m_assistantThreads)
    // The tokens an assistant answer may run to in the states made after it is set (0: the
    // assistant's own limits). Tests whose random-weights model writes until the limit set it.
    Q_PROPERTY(int assistantMaxTokens MEMBER m_assistantMaxTokens)
public:
    explicit QuickTestApp(QObject* parent = nullptr);
    ~QuickTestApp() override;

    // A settings store in its own file, with the application's defaults registered.
    Q_INVOKABLE corvinta::SettingsStore* makeSettings();
    // An application state over a new data folder holding `meetingCount` meetings (newest
    // first: "Meeting 1" is the newest), and `noteCount` quick notes.
    Q_INVOKABLE corvinta::AppState* makeAppState(int meetingCount = 0, int noteCount = 0);
    // An application state over a new data folder holding the given meetings, each a map of
    // `title`, `start` (a date), `minutes` and optional `transcript`, `summary`, `briefSummary`,
    // `visualWalk` (texts) and `userNotes` (a list of texts):
    //   TestApp.makeAppStateWithMeetings([{ title: "Sync", start: new Date(), minutes: 30 }])
    Q_INVOKABLE corvinta::AppState* makeAppStateWithMeetings(const QVariantList& meetings);
    // The same from C++, with whole records and quick notes.
    AppState* makeAppState(const QList<Meeting>& meetings, const QList<QuickNote>& notes = {},
                           const QString& soundServerAddress = {});
    // An empty application state whose sound server is at `address` (one that is not there
    // makes every recording start fail).
    Q_INVOKABLE corvinta::AppState* makeAppStateOnSoundServer(const QString& address)
    {
        return makeAppState({}, {}, address);
    }
    // The same with meetings made for the new data folder (screenshots and audio inside it).
    AppState* makeAppState(const std::function<QList<Meeting>(const QString& dataDirectory)>& makeMeetings);
    // A permission manager whose microphone is authorised or denied, optionally reporting a
    // replaced executable (the reinstall banner).
    Q_INVOKABLE corvinta::PermissionManager* makePermissions(corvinta::SettingsStore* settings,
                                                             bool micAuthorized, bool needsReset = false);
    // Marks all three models ready (or not downloaded), as a finished download would.
    Q_INVOKABLE void setModelsReady(corvinta::AppState* state, bool ready);
    // Puts the speech model's record in a state, as a load would: status (ModelKinds),
    // progress 0…1, bytes received of a total, and an error message (none when empty; a
    // message also becomes the manager's last error).
    Q_INVOKABLE void setSpeechModel(corvinta::AppState* state, int status, double progress,
                                    qint64 bytesWritten = 0, qint64 totalBytes = 0,
                                    const QString& error = QString());
    // Puts the build's tiny speech model (from the folder CORVINTA_FIXTURES_DIR names) where
    // the transcription service looks for it, so that a recording is really processed; false
    // when it cannot.
    Q_INVOKABLE bool placeTinySpeechModel();
    // Plays a 440 Hz tone of `seconds` into `sink` of the sound server the environment names.
    Q_INVOKABLE corvinta::SoundPlayback* playTone(const QString& sink, double seconds);
    Q_INVOKABLE void releaseAll();
    // Takes (true) or gives up (false) the selection a compositing manager holds on the X
    // server, as one starting or ending would (CompositorSelection). Whether it is held now.
    Q_INVOKABLE bool holdCompositorSelection(bool hold);

private:
    QString newFolder();
    AppState* makeAppStateIn(const QString& folder, const QList<Meeting>& meetings,
                             const QList<QuickNote>& notes, const QString& soundServerAddress);

    QTemporaryDir m_root;
    int m_folders = 0;
    int m_assistantThreads = 0;
    int m_assistantMaxTokens = 0;
    std::unique_ptr<X11WindowSource> m_windows;
    std::unique_ptr<NotificationCenter> m_notifications;
    std::vector<QPointer<QObject>> m_made;
    std::vector<QPointer<QObject>> m_released;
    std::unique_ptr<corvinta::test::CompositorSelection> m_compositor;
};

} // namespace corvinta
