/*
 * Connects the recording screens to the application state: it passes user choices on to the
 * state's services and turns their many change signals into a few of its own. Display texts are
 * computed when read; the microphone menu and the device chips are kept as row models and rebuilt
 * on change. Recordings begin in start(), reached from answerPicker() or recordNow(), while
 * updateStarting() follows the state's progress and applies a screen chosen in the meantime. Until
 * setAppState() has supplied a state, getters fall back to defaults and recording actions do
 * nothing.
 */
#include "RecordingViewModel.h"

#include "MeetingDetectionService.h"
#include "ScreenPickerModel.h"
#include "ScreenSamplerService.h"

#include <QFileInfo>
#include <utility>

namespace corvinta {

int RecordingRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordingRowsModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, those of another model and rows past the end, before m_rows is
    // read with them.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case KindRole:
        return QVariant::fromValue(row.kind);
    case IconRole:
        return row.icon;
    case TitleRole:
    // Shares the title, so views that know nothing of the custom roles still have a text to show.
    case Qt::DisplayRole:
        return row.title;
    case DetailRole:
        return row.detail;
    case DeviceIdRole:
        return row.deviceID;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordingRowsModel::roleNames() const
{
    // QML delegates bind to these names as strings, so renaming one here breaks them without a
    // compile error.
    return {{KindRole, "kind"},
            {IconRole, "icon"},
            {TitleRole, "title"},
            {DetailRole, "detail"},
            {DeviceIdRole, "deviceId"}};
}

void RecordingRowsModel::setRows(const QList<Row>& rows)
{
    // A reset makes views rebuild their delegates, and the device signals may fire without
    // changing a row.
    if (rows == m_rows)
        return;
    // Compared before the rows are replaced, but announced after the reset, so listeners read the
    // new count.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = rows;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

RecordingViewModel::RecordingViewModel(QObject* parent)
    : QObject(parent), m_micMenu(new RecordingRowsModel(this)), m_deviceChips(new RecordingRowsModel(this)),
      m_soundSettings(std::make_unique<SoundSettingsLauncher>())
{
    // Gives the menu its default and refresh rows before a state is set.
    updateMicMenu();
}

RecordingViewModel::~RecordingViewModel() = default;

void RecordingViewModel::setAppState(AppState* state)
{
    if (m_state == state)
        return;
    // Otherwise the former state and its services would go on triggering updates for values no
    // longer shown.
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_state = state;
    // A screen chosen during the former state's start must not be applied to a recording of the
    // new one.
    m_screenAfterStart.reset();
    if (state) {
        AudioRecordingService* audio = state->audioService();
        auto display = [this] { Q_EMIT displayChanged(); };
        // isStarting() depends on both the recording flag and the pending meeting id, so
        // updateStarting() follows both signals.
        m_connections << connect(state, &AppState::isRecordingChanged, this, display)
                      << connect(state, &AppState::isRecordingChanged, this,
                                 &RecordingViewModel::updateStarting)
                      << connect(state, &AppState::pendingMeetingIdChanged, this,
                                 &RecordingViewModel::updateStarting)
                      << connect(audio, &AudioRecordingService::isPausedChanged, this, display)
                      << connect(audio, &AudioRecordingService::recordingDurationChanged, this, display)
                      << connect(audio, &AudioRecordingService::recordedDurationChanged, this,
                                 [this] {
                                     // formattedDuration() reads the recorded duration only while
                                     // no recording runs; during one, this change alters nothing
                                     // on screen.
                                     if (!m_state->isRecording())
                                         Q_EMIT displayChanged();
                                 })
                      << connect(audio, &AudioRecordingService::captureModeChanged, this, [this] {
                             // The mode decides the status text and also whether there is an
                             // output chip.
                             Q_EMIT displayChanged();
                             updateDeviceChips();
                         });
        auto devices = [this] {
            updateMicMenu();
            Q_EMIT devicesChanged();
        };
        m_connections << connect(audio, &AudioRecordingService::availableInputDevicesChanged, this, devices)
                      << connect(audio, &AudioRecordingService::selectedMicDeviceIDChanged, this, devices);
        auto chips = [this] { updateDeviceChips(); };
        m_connections << connect(audio, &AudioRecordingService::currentInputDeviceNameChanged, this, chips)
                      << connect(audio, &AudioRecordingService::currentOutputDeviceNameChanged, this, chips);
        m_connections << connect(state->screenSampler(), &ScreenSamplerService::capturedScreenshotsChanged,
                                 this, [this] { Q_EMIT screenChanged(); })
                      << connect(state, &AppState::recordingErrorMessageChanged, this,
                                 [this] { Q_EMIT errorChanged(); })
                      // The state's own refusal of the chosen file, under the dock as well.
                      << connect(state, &AppState::importErrorMessageChanged, this, [this, state] {
                             // An emptied message is passed over, so the state clearing its own
                             // error does not wipe one that was set here.
                             if (!state->importErrorMessage().isEmpty())
                                 setImportError(state->importErrorMessage());
                         });
    }
    // The new state's present values send no signal, so everything is brought up to date by hand.
    // This runs for a null state too, which empties the chips and cuts the menu down to its fixed
    // rows.
    updateMicMenu();
    updateDeviceChips();
    updateStarting();
    Q_EMIT appStateChanged();
    Q_EMIT displayChanged();
    Q_EMIT devicesChanged();
    Q_EMIT screenChanged();
    Q_EMIT errorChanged();
}

QString RecordingViewModel::formattedDuration() const
{
    if (!m_state)
        return recording::formattedDuration(0);
    const AudioRecordingService* audio = m_state->audioService();
    // The running clock during a recording, the finished length once it has ended.
    return recording::formattedDuration(m_state->isRecording() ? audio->recordingDuration()
                                                               : audio->recordedDuration());
}

QString RecordingViewModel::timerText() const
{
    return recording::timerText(m_state ? m_state->audioService()->recordingDuration() : 0);
}

QString RecordingViewModel::statusText() const
{
    if (!m_state)
        return recording::statusText(false, false, CaptureMode::systemAudio);
    const AudioRecordingService* audio = m_state->audioService();
    return recording::statusText(m_state->isRecording(), audio->isPaused(), audio->captureMode());
}

bool RecordingViewModel::isMicrophoneMode() const
{
    return m_state && m_state->audioService()->captureMode() == CaptureMode::microphone;
}

QString RecordingViewModel::micLabel() const
{
    if (!m_state)
        return recording::micMenuLabel({}, std::nullopt);
    const AudioRecordingService* audio = m_state->audioService();
    return recording::micMenuLabel(audio->availableInputDevices(), audio->selectedMicDeviceID());
}

QString RecordingViewModel::screenPillText() const
{
    return recording::screenPillText(m_state ? m_state->screenSampler()->capturedScreenshotCount() : 0);
}

bool RecordingViewModel::isAudioCaptureError() const
{
    // The message is optional; testing it first is what allows the dereference that follows.
    return m_state && m_state->recordingErrorMessage() &&
           recording::isAudioCaptureError(*m_state->recordingErrorMessage());
}

bool RecordingViewModel::showsSoundSettings() const
{
    return isAudioCaptureError() && m_soundSettings->isAvailable();
}

void RecordingViewModel::setSoundSettingsSearchPath(const QStringList& path)
{
    if (path == m_soundSettingsSearchPath)
        return;
    m_soundSettingsSearchPath = path;
    // The launcher is given its path on construction, so a new path needs a new launcher.
    // errorChanged follows because showsSoundSettings() depends on what that launcher finds.
    m_soundSettings = std::make_unique<SoundSettingsLauncher>(path);
    Q_EMIT errorChanged();
}

void RecordingViewModel::selectCaptureMode(int mode)
{
    // The mode arrives as a plain int; values other than these two are dropped before the cast can
    // make an enum of them.
    if (!m_state || (mode != int(CaptureMode::systemAudio) && mode != int(CaptureMode::microphone)))
        return;
    m_state->audioService()->setCaptureMode(CaptureMode(mode));
    // The last failure belonged to the earlier choice, so picking a source also takes its message
    // away.
    m_state->setRecordingErrorMessage(std::nullopt);
}

void RecordingViewModel::selectMicrophone(const QString& deviceID)
{
    if (!m_state)
        return;
    // The System Default row carries an empty id, which is stored as no choice at all.
    // micMenuLabel() then reads "System Default".
    m_state->audioService()->setSelectedMicDeviceID(deviceID.isEmpty() ? std::nullopt
                                                                       : std::optional<QString>(deviceID));
}

void RecordingViewModel::refreshDevices()
{
    if (m_state)
        m_state->audioService()->refreshInputDevices();
}

void RecordingViewModel::togglePause()
{
    if (!m_state)
        return;
    // The service's pause flag closes its capture gate with it.
    AudioRecordingService* audio = m_state->audioService();
    audio->setIsPaused(!audio->isPaused());
}

void RecordingViewModel::stop()
{
    if (m_state)
        m_state->stopRecordingAndProcess();
}

void RecordingViewModel::prepareStart()
{
    if (m_state)
        m_state->setRecordingErrorMessage(std::nullopt);
}

void RecordingViewModel::answerPicker(ScreenPickerModel* picker, bool skip)
{
    if (!m_state)
        return;
    // Skipping, or having no picker, gives no filter. What that means depends on the state below:
    // during a recording or a start it changes nothing, while in the idle state it starts a
    // recording without a screen.
    const std::optional<CaptureFilter> filter = (skip || !picker) ? std::nullopt : picker->makeFilter();
    if (m_state->isRecording()) {
        if (filter)
            m_state->startScreenCapture(*filter);
        return;
    }
    if (isStarting()) {
        // The start under way was already given its filter, so this one waits for
        // updateStarting(). A later choice replaces an earlier one; a later skip leaves it in
        // place.
        if (filter)
            m_screenAfterStart = filter;
        return;
    }
    start(filter);
}

bool RecordingViewModel::isStarting() const
{
    // The time between the state taking on a meeting id and the recording actually running.
    return m_state && m_state->pendingMeetingId() && !m_state->isRecording();
}

void RecordingViewModel::updateStarting()
{
    const bool starting = isStarting();
    // Two signals lead here, and one start can fire both; the stored value lets through only real
    // changes.
    if (starting == m_starting)
        return;
    m_starting = starting;
    if (!starting && m_screenAfterStart) {
        // The slot is emptied before the filter is used, so a choice is applied at most once. When
        // the start ended without a recording, the choice is dropped here and cannot leak into the
        // next one.
        const CaptureFilter filter = *std::exchange(m_screenAfterStart, std::nullopt);
        // Once the start has taken its own last steps (the screen it was asked with, if any).
        if (m_state && m_state->isRecording())
            QMetaObject::invokeMethod(
                this,
                [this, filter] {
                    // Checked again because the call is queued: the recording may have ended, or
                    // the state gone, before the event loop gets to it.
                    if (m_state && m_state->isRecording())
                        m_state->startScreenCapture(filter);
                },
                Qt::QueuedConnection);
    }
    Q_EMIT isStartingChanged();
}

void RecordingViewModel::recordNow()
{
    if (!m_state)
        return;
    // Dismissed first, so the prompt goes away whether or not the start succeeds.
    m_state->meetingDetection()->dismissDetection();
    start(std::nullopt);
}

void RecordingViewModel::dismissDetection()
{
    if (m_state)
        m_state->meetingDetection()->dismissDetection();
}

namespace {
// The start's failure is already in the application state's error message.
QCoro::Task<> startRecordingTask(QPointer<AppState> state, std::optional<CaptureFilter> filter)
{
    // The parameters are taken by value and so live in the coroutine itself; the view model may be
    // destroyed while the start is still awaited.
    if (!state)
        co_return;
    state->setRecordingErrorMessage(std::nullopt);
    try {
        // Nobody awaits this task, so an exception leaving it would have no one to handle it.
        co_await state->startRecording(filter);
    } catch (const std::exception&) {
    }
}
QCoro::Task<> importTask(QPointer<AppState> state, QUrl file)
{
    if (state)
        co_await state->processImportedAudio(file);
}
} // namespace

void RecordingViewModel::start(std::optional<CaptureFilter> filter)
{
    // The returned task is not kept; the coroutine carries on without it, and progress is seen
    // through the state's signals.
    startRecordingTask(m_state, std::move(filter));
}

void RecordingViewModel::importChosen(const QUrl& file)
{
    // Comes before the checks, so that even an empty choice removes the message of the previous
    // attempt.
    setImportError({});
    if (!m_state || file.isEmpty())
        return;
    const QFileInfo info(file.toLocalFile());
    // A remote URL, a folder, a missing file and an unreadable one all end in the same message.
    // For a remote URL the name is taken from the URL, as there is no local path to take it from.
    if (!file.isLocalFile() || !info.isFile() || !info.isReadable()) {
        setImportError(QStringLiteral("Permission denied for ") +
                       (file.isLocalFile() ? info.fileName() : file.fileName()));
        return;
    }
    importTask(m_state, file);
}

void RecordingViewModel::importFailed(const QString& description)
{
    setImportError(QStringLiteral("Import failed: ") + description);
}

void RecordingViewModel::openSoundSettings()
{
    // The call may come after the error has gone. Passing this test also proves that m_state is
    // set, which the last line relies on.
    if (!showsSoundSettings())
        return;
    m_soundSettings->open();
    m_state->setRecordingErrorMessage(std::nullopt);
}

void RecordingViewModel::setImportError(const QString& text)
{
    if (text == m_importError)
        return;
    m_importError = text;
    Q_EMIT importErrorChanged();
}

void RecordingViewModel::updateMicMenu()
{
    const QList<AudioInputDevice> devices =
        m_state ? m_state->audioService()->availableInputDevices() : QList<AudioInputDevice>();
    QList<RecordingRowsModel::Row> rows;
    for (const recording::MicMenuItem& item : recording::micMenuItems(devices)) {
        RecordingRowsModel::Row row;
        // Mapped case by case, so the two enums need not share an order. A new item kind needs its
        // own case, or its row keeps the default kind.
        switch (item.kind) {
        case recording::MicMenuItem::Kind::SystemDefault:
            row.kind = RecordingRowsModel::Kind::SystemDefault;
            break;
        case recording::MicMenuItem::Kind::Divider:
            row.kind = RecordingRowsModel::Kind::Divider;
            break;
        case recording::MicMenuItem::Kind::Device:
            row.kind = RecordingRowsModel::Kind::Device;
            break;
        case recording::MicMenuItem::Kind::Refresh:
            row.kind = RecordingRowsModel::Kind::Refresh;
            break;
        }
        row.title = item.title;
        row.deviceID = item.deviceID;
        rows.append(row);
    }
    m_micMenu->setRows(rows);
}

void RecordingViewModel::updateDeviceChips()
{
    QList<RecordingRowsModel::Row> rows;
    // Without a state the list stays empty, which clears the chips, whereas the microphone menu
    // keeps its fixed rows.
    if (m_state) {
        const AudioRecordingService* audio = m_state->audioService();
        for (const recording::DeviceChip& chip : recording::deviceChips(
                 audio->captureMode(), audio->currentInputDeviceName(), audio->currentOutputDeviceName()))
            rows.append({RecordingRowsModel::Kind::Chip, chip.icon, chip.label, chip.detail, {}});
    }
    m_deviceChips->setRows(rows);
}

} // namespace corvinta
