#pragma once
// What the recording screen and its pieces read and do: the clock and status texts, the
// microphone menu and the device bar, the screen pill, the error banner's flag, and every
// action (mode, microphone, pause, stop, the picker's answer, "Record Now", the import and the
// sound settings). The screen binds to it; it works only through the application state and the
// services it holds.
//
//   RecordingViewModel { id: model; appState: root.appState }
//   Text { text: model.formattedDuration }
//
// Main thread only. The start and the import run in tasks the model does not keep: closing
// the screen does not stop them.
#include "AppState.h"
#include "RecordingFormat.h"
#include "ScreenPickerModel.h"
#include "SoundSettingsLauncher.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace corvinta {

// A short list of menu entries or chips (a handful of rows, replaced whole when it changes).
class RecordingRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through RecordingViewModel.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum class Kind { SystemDefault, Divider, Device, Refresh, Chip };
    Q_ENUM(Kind)
    enum Role { KindRole = Qt::UserRole + 1, IconRole, TitleRole, DetailRole, DeviceIdRole };
    struct Row
    {
        Kind kind = Kind::Chip;
        QString icon;
        QString title;
        QString detail;
        QString deviceID;
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

class RecordingViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // The clock: while recording the time since the start (standing during a pause, then
    // jumping by it); once stopped the length of the last recording as its meeting keeps it,
    // the pauses left out.
    Q_PROPERTY(QString formattedDuration READ formattedDuration NOTIFY displayChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY displayChanged)
    // The floating panel's timer.
    Q_PROPERTY(QString timerText READ timerText NOTIFY displayChanged)
    Q_PROPERTY(bool isMicrophoneMode READ isMicrophoneMode NOTIFY displayChanged)
    Q_PROPERTY(QString micLabel READ micLabel NOTIFY devicesChanged)
    Q_PROPERTY(corvinta::RecordingRowsModel* micMenu READ micMenu CONSTANT)
    Q_PROPERTY(corvinta::RecordingRowsModel* deviceChips READ deviceChips CONSTANT)
    Q_PROPERTY(QString screenPillText READ screenPillText NOTIFY screenChanged)
    Q_PROPERTY(bool isAudioCaptureError READ isAudioCaptureError NOTIFY errorChanged)
    // "Settings" of the error banner: an audio-capture error and a sound settings tool installed.
    Q_PROPERTY(bool showsSoundSettings READ showsSoundSettings NOTIFY errorChanged)
    Q_PROPERTY(QString importError READ importError NOTIFY importErrorChanged)
    // A start is under way, whoever asked for it: its meeting has an id and the recording does
    // not run yet. The idle controls wait meanwhile.
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    // Where the sound settings tool is looked for; empty (the default): the PATH.
    Q_PROPERTY(QStringList soundSettingsSearchPath READ soundSettingsSearchPath WRITE
                   setSoundSettingsSearchPath NOTIFY errorChanged)
public:
    explicit RecordingViewModel(QObject* parent = nullptr);
    ~RecordingViewModel() override;

    AppState* appState() const { return m_state; }
    void setAppState(AppState* state);

    QString formattedDuration() const;
    QString statusText() const;
    QString timerText() const;
    bool isMicrophoneMode() const;
    QString micLabel() const;
    RecordingRowsModel* micMenu() const { return m_micMenu; }
    RecordingRowsModel* deviceChips() const { return m_deviceChips; }
    QString screenPillText() const;
    bool isAudioCaptureError() const;
    bool showsSoundSettings() const;
    QString importError() const { return m_importError; }
    bool isStarting() const;
    QStringList soundSettingsSearchPath() const { return m_soundSettingsSearchPath; }
    void setSoundSettingsSearchPath(const QStringList& path);

    // A segment of the mode capsule: the mode of the next recording; clears the error.
    Q_INVOKABLE void selectCaptureMode(int mode);
    // A menu entry: a device's unique id, or an empty text for "System Default".
    Q_INVOKABLE void selectMicrophone(const QString& deviceID);
    Q_INVOKABLE void refreshDevices();
    // Pause and resume: the pause flag and the capture gate, always opposite.
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void stop();
    // "Start Recording": clears the error before the picker opens.
    Q_INVOKABLE void prepareStart();
    // The picker's answer: "Skip" (`skip` true) or the primary button (the picker's filter).
    // Without a recording it starts one with the filter, or audio only; while one runs
    // (also one that began after the picker opened) a filter joins it and no filter does
    // nothing, so a picker never starts a second recording. During a start a filter is kept
    // and joins the recording once it runs (the last one chosen wins); a start that fails
    // shows its own message and the kept filter goes with it.
    Q_INVOKABLE void answerPicker(corvinta::ScreenPickerModel* picker, bool skip);
    // "Record Now" of the meeting-detected banner, and its close button.
    Q_INVOKABLE void recordNow();
    Q_INVOKABLE void dismissDetection();
    // The import dialog's completion: a chosen file, or a failure's description.
    Q_INVOKABLE void importChosen(const QUrl& file);
    Q_INVOKABLE void importFailed(const QString& description);
    // "Settings" of the error banner.
    Q_INVOKABLE void openSoundSettings();

Q_SIGNALS:
    void appStateChanged();
    void displayChanged();
    void devicesChanged();
    void screenChanged();
    void errorChanged();
    void importErrorChanged();
    void isStartingChanged();

private:
    void start(std::optional<CaptureFilter> filter);
    void updateMicMenu();
    void updateDeviceChips();
    void setImportError(const QString& text);
    void updateStarting();

    QPointer<AppState> m_state;
    QList<QMetaObject::Connection> m_connections;
    RecordingRowsModel* m_micMenu;
    RecordingRowsModel* m_deviceChips;
    QString m_importError;
    bool m_starting = false;
    std::optional<CaptureFilter> m_screenAfterStart; // chosen while a start was under way
    QStringList m_soundSettingsSearchPath;
    std::unique_ptr<SoundSettingsLauncher> m_soundSettings;
};

} // namespace corvinta
