/*
 * Builds the rows of a recording picker and turns the selected row into a capture filter. The list
 * starts with the audio row alone; load then fills it from the desktop portal or from the screen
 * capture and the window list, and both ways end in replaceTiles. Slow reads run in coroutines
 * that hold the model through a QPointer and carry the generation they began in; each checks both
 * after waiting, before it touches the model. Thumbnails are kept apart from the tiles, by tile
 * key.
 */
#include "ScreenPickerModel.h"

#include "PortalScreenCast.h"
#include "ScreenCapture.h"
#include "WindowSource.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

namespace corvinta {

namespace {
struct LoadedContent
{
    QList<DisplayInfo> displays;
    QList<recording::PickerWindow> windows;
};
} // namespace

ScreenPickerModel::ScreenPickerModel(QObject* parent)
    : QAbstractListModel(parent), m_ownClassName(applicationClassName())
{
    // Puts the audio row in place at once, so the initial selection of 0 points at a tile before
    // any load.
    setTiles({}, {});
}

ScreenPickerModel::~ScreenPickerModel() = default;

QString ScreenPickerModel::applicationClassName()
{
    // The desktop's X11 integration names the window class after the application.
    return QCoreApplication::applicationName();
}

int ScreenPickerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant ScreenPickerModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Tile& tile = m_tiles[index.row()];
    switch (role) {
    case KindRole:
        return QVariant::fromValue(tile.kind);
    case KeyRole:
        return tile.key;
    case TitleRole:
    case Qt::DisplayRole:
        return tile.title;
    case SubtitleRole:
        return tile.subtitle;
    case IconRole:
        // A tile gives out its icon or its thumbnail, not both: the icon turns empty once a
        // thumbnail is stored, so storing one has to announce both roles.
        return m_thumbnails.contains(tile.key) ? QString() : tile.icon;
    case ThumbnailRole:
        return m_thumbnails.value(tile.key);
    case SelectedRole:
        return index.row() == m_selectedRow;
    default:
        return {};
    }
}

QHash<int, QByteArray> ScreenPickerModel::roleNames() const
{
    return {{KindRole, "kind"},          {KeyRole, "key"},   {TitleRole, "title"},
            {SubtitleRole, "subtitle"},  {IconRole, "icon"}, {ThumbnailRole, "thumbnail"},
            {SelectedRole, "isSelected"}};
}

void ScreenPickerModel::setAppState(AppState* state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT appStateChanged();
}

void ScreenPickerModel::setOwnClassName(const QString& name)
{
    if (name == m_ownClassName)
        return;
    // Read when loadContent builds its tiles: a name set while the windows are still being read
    // counts, a later one takes effect with the next restart.
    m_ownClassName = name;
    Q_EMIT ownClassNameChanged();
}

QString ScreenPickerModel::primaryText() const
{
    return primaryIsPrimary() ? QStringLiteral("Capture & Record") : QStringLiteral("Record (Audio Only)");
}

void ScreenPickerModel::load()
{
    if (m_loadStarted)
        return;
    // Set before any reading begins, so a second call during the wait starts nothing. Set the
    // application state before loading: a load without one also counts as done and leaves the
    // audio row alone.
    m_loadStarted = true;
    if (PortalScreenCast* portal = m_state ? m_state->portalScreenCast() : nullptr) {
        loadPortalContent(QPointer<ScreenPickerModel>(this), portal, m_generation);
        return;
    }
    std::shared_ptr<ScreenCapture> capture = m_state ? m_state->screenCapture() : nullptr;
    WindowSource* source = m_state ? m_state->windowSource() : nullptr;
    // The window manager's list is read here; without access it is empty.
    QList<WindowInfo> windows;
    if (source && source->accessGranted())
        windows = source->clientWindows();
    loadContent(QPointer<ScreenPickerModel>(this), std::move(capture), std::move(windows), m_generation);
}

void ScreenPickerModel::restart()
{
    // Has to rise before load passes it on. A reading begun at generation 0 then comes back to
    // find 1 and is dropped, although the model still lives.
    ++m_generation;
    m_loadStarted = false;
    // Both are emptied before setTiles, so views that read the rows again on the reset get no old
    // thumbnails. Keys such as display-1 return with the next load, and one left in m_capturing
    // would block its new capture.
    m_thumbnails.clear();
    m_capturing.clear();
    setTiles({}, {});
    if (!m_isLoading) {
        m_isLoading = true;
        Q_EMIT isLoadingChanged();
    }
    Q_EMIT thumbnailsChanged();
    load();
}

// Static, with its arguments by value, because the coroutine can outlive the model and the
// caller's variables. Without a screen capture nothing is awaited, and loading ends before load
// returns.
QCoro::Task<> ScreenPickerModel::loadContent(QPointer<ScreenPickerModel> self,
                                             std::shared_ptr<ScreenCapture> capture,
                                             QList<WindowInfo> windows, int generation)
{
    LoadedContent content;
    if (capture) {
        // The lambda's own copy of the shared pointer keeps the capture object alive on the
        // worker, even if the application state lets go of it.
        QFuture<LoadedContent> reading = QtConcurrent::run([capture, windows] {
            LoadedContent found;
            found.displays = capture->displays();
            for (const WindowInfo& window : windows) {
                if (window.isStandardWindow())
                    found.windows.append({window, capture->windowFrame(window.id)});
            }
            return found;
        });
        // Resumes on the thread that began the wait, so the model may be changed below.
        content = co_await reading;
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->setTiles(content.displays, recording::filteredWindows(content.windows, self->m_ownClassName));
    self->m_isLoading = false;
    Q_EMIT self->isLoadingChanged();
}

QCoro::Task<> ScreenPickerModel::loadPortalContent(QPointer<ScreenPickerModel> self, PortalScreenCast* portal,
                                                   int generation)
{
    // One round trip to the portal; the portal lives as long as the application state.
    QCoro::Task<quint32> reading = portal->availableSourceTypes();
    const quint32 types = co_await std::move(reading);
    if (!self || self->m_generation != generation)
        co_return;
    self->setPortalTiles(types, portal->hasRestoreToken());
    self->m_isLoading = false;
    Q_EMIT self->isLoadingChanged();
}

void ScreenPickerModel::setPortalTiles(quint32 sourceTypes, bool restoresChoice)
{
    QList<Tile> tiles;
    tiles.append({TileKind::AudioOnly, QStringLiteral("audio"), QStringLiteral("Audio Only"),
                  QStringLiteral("No screen capture"), QStringLiteral("mic.fill"), std::nullopt});
    // Each kind of source has its own bit, so a portal offering only windows yields two rows,
    // audio and Window. The filter carries just the kind; the choice itself falls to the desktop.
    if (sourceTypes & quint32(PortalSource::Monitor))
        tiles.append({TileKind::Display, QStringLiteral("display-portal"), QStringLiteral("Full Screen"),
                      QStringLiteral("Entire display"), QStringLiteral("display"),
                      CaptureFilter::forPortal(PortalSource::Monitor)});
    if (sourceTypes & quint32(PortalSource::Window))
        tiles.append({TileKind::Window, QStringLiteral("window-portal"), QStringLiteral("Window"),
                      QStringLiteral("Chosen in your desktop's dialog"), QStringLiteral("macwindow"),
                      CaptureFilter::forPortal(PortalSource::Window)});
    replaceTiles(tiles);
    // A single tile means neither bit was set, since the audio row is always there; a remembered
    // choice then makes no difference.
    if (tiles.size() == 1)
        setChooserNote(QStringLiteral("This desktop offers no screen capture."));
    else if (restoresChoice)
        setChooserNote(QStringLiteral("Your desktop shares what you chose last time, without asking again."));
    else
        setChooserNote(QStringLiteral("Your desktop asks which screen or window to share once you press "
                                      "\u201cCapture & Record\u201d."));
}

void ScreenPickerModel::setChooserNote(const QString& note)
{
    if (note == m_chooserNote)
        return;
    m_chooserNote = note;
    Q_EMIT chooserNoteChanged();
}

void ScreenPickerModel::setTiles(const QList<DisplayInfo>& displays,
                                 const QList<recording::PickerWindow>& windows)
{
    QList<Tile> tiles;
    tiles.append({TileKind::AudioOnly, QStringLiteral("audio"), QStringLiteral("Audio Only"),
                  QStringLiteral("No screen capture"), QStringLiteral("mic.fill"), std::nullopt});
    for (int i = 0; i < displays.size(); ++i) {
        // Display keys count from 1 by position, so the first is display-1; window keys use the
        // window's id. Keys must differ between tiles, because thumbnails are cached and matched
        // to rows by them.
        tiles.append({TileKind::Display, QStringLiteral("display-") + QString::number(i + 1),
                      QStringLiteral("Full Screen"), QStringLiteral("Entire display"),
                      QStringLiteral("display"), CaptureFilter::forDisplay(displays[i])});
    }
    for (const recording::PickerWindow& window : windows) {
        tiles.append({TileKind::Window, QStringLiteral("window-") + QString::number(window.info.id),
                      recording::windowTitle(window.info), recording::windowApplicationName(window.info),
                      QStringLiteral("macwindow"), CaptureFilter::forWindow(window.info)});
    }
    replaceTiles(tiles);
}

void ScreenPickerModel::replaceTiles(const QList<Tile>& tiles)
{
    // Compared before m_tiles is overwritten. Going from the audio row to one display and three
    // windows is 1 to 5 and signals the count; 4 to 4 only resets the rows.
    const bool countChanges = tiles.size() != m_tiles.size();
    beginResetModel();
    m_tiles = tiles;
    // Changed inside the reset, since the old row may lie beyond the new list: row 4 of five tiles
    // does not exist in a list of one.
    m_selectedRow = 0;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
    Q_EMIT selectionChanged();
}

void ScreenPickerModel::select(int row)
{
    if (row < 0 || row >= m_tiles.size() || row == m_selectedRow)
        return;
    const int previous = m_selectedRow;
    // Moved before the signals, because views answer dataChanged by calling data, which compares
    // rows with this field. The previous row loses its mark and the new one gains it.
    m_selectedRow = row;
    Q_EMIT dataChanged(index(previous), index(previous), {SelectedRole});
    Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    Q_EMIT selectionChanged();
}

std::optional<CaptureFilter> ScreenPickerModel::makeFilter() const
{
    if (m_selectedRow < 0 || m_selectedRow >= m_tiles.size())
        return std::nullopt;
    return m_tiles[m_selectedRow].filter;
}

int ScreenPickerModel::rowOfKey(const QString& key) const
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        if (m_tiles[i].key == key)
            return i;
    }
    return -1;
}

void ScreenPickerModel::loadThumbnail(int row)
{
    // The audio tile drops out here for lack of a filter, so the filter can be dereferenced below.
    if (row < 0 || row >= m_tiles.size() || !m_tiles[row].filter || !m_state)
        return;
    // Only the desktop's chooser sees what a portal tile stands for.
    if (m_tiles[row].filter->kind == CaptureFilter::Kind::Portal)
        return;
    const Tile& tile = m_tiles[row];
    if (m_thumbnails.contains(tile.key) || m_capturing.contains(tile.key))
        return;
    std::shared_ptr<ScreenCapture> capture = m_state->screenCapture();
    if (!capture)
        return;
    // Entered before the work starts and removed only by restart. The key thus blocks repeated
    // requests during the capture and also after a failure, when no cached thumbnail would stop
    // them.
    m_capturing.insert(tile.key);
    ++m_thumbnailCaptures;
    captureThumbnail(QPointer<ScreenPickerModel>(this), std::move(capture), *tile.filter, tile.key,
                     m_generation);
}

QCoro::Task<> ScreenPickerModel::captureThumbnail(QPointer<ScreenPickerModel> self,
                                                  std::shared_ptr<ScreenCapture> capture,
                                                  CaptureFilter filter, QString key, int generation)
{
    // Capturing and JPEG encoding both run on the worker, so neither holds up the interface. An
    // empty text reports that one of them failed.
    QFuture<QString> capturing = QtConcurrent::run([capture, filter]() -> QString {
        const std::optional<QImage> image = capture->capture(filter, kThumbnailSize);
        if (!image)
            return {};
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image->save(&buffer, "JPEG", 80))
            return {};
        return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
    });
    const QString address = co_await capturing;
    if (!self || self->m_generation != generation)
        co_return;
    // A failed capture keeps its icon and is not tried again.
    if (address.isEmpty())
        co_return;
    self->m_thumbnails.insert(key, address);
    const int row = self->rowOfKey(key);
    if (row >= 0)
        Q_EMIT self->dataChanged(self->index(row), self->index(row), {ThumbnailRole, IconRole});
    Q_EMIT self->thumbnailsChanged();
}

} // namespace corvinta
