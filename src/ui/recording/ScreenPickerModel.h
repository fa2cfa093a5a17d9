#pragma once
// The screen picker's tiles and selection: "Audio Only", one tile per display and up to twelve
// shown windows of other applications, each display and window with a thumbnail captured
// once on demand. The answer is a capture filter for the selected display or window, or none.
//
// On a Wayland desktop only the desktop's own chooser (the portal's) can pick a display or a
// window: the picker then offers one tile per kind of source the portal can capture, without
// thumbnails, says in chooserNote that the desktop asks (or restores the last choice), and its
// answer is a portal filter that the recording hands to that chooser.
//
//   ScreenPickerModel { id: picker; appState: root.appState; Component.onCompleted: load() }
//   ... picker.select(row); picker.loadThumbnail(row); viewModel.answerPicker(picker, false)
//
// Main thread only. The window list is read once per load on the main thread; the window
// frames and the thumbnails are read on the worker pool (the screen capture is thread-safe)
// and stored on the main thread while the model lives.
#include "AppState.h"
#include "CaptureFilter.h"
#include "RecordingFormat.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace corvinta {

class ScreenPickerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
    // "Record (Audio Only)" while "Audio Only" is selected, else "Capture & Record".
    Q_PROPERTY(QString primaryText READ primaryText NOTIFY selectionChanged)
    Q_PROPERTY(bool primaryIsPrimary READ primaryIsPrimary NOTIFY selectionChanged)
    // Windows of this class are this application's own and get no tile; by default the class
    // the desktop knows this application's windows by.
    Q_PROPERTY(QString ownClassName READ ownClassName WRITE setOwnClassName NOTIFY ownClassNameChanged)
    // Thumbnails captured so far (each key at most once).
    Q_PROPERTY(int thumbnailCaptures READ thumbnailCaptures NOTIFY thumbnailsChanged)
    // What the desktop's chooser does on this desktop; empty where the picker itself chooses.
    Q_PROPERTY(QString chooserNote READ chooserNote NOTIFY chooserNoteChanged)
public:
    enum class TileKind { AudioOnly, Display, Window };
    Q_ENUM(TileKind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        TitleRole,
        SubtitleRole,
        IconRole,
        ThumbnailRole, // an image address, empty until captured
        SelectedRole,
    };
    static constexpr QSize kThumbnailSize{296, 180};

    explicit ScreenPickerModel(QObject* parent = nullptr);
    ~ScreenPickerModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    AppState* appState() const { return m_state; }
    void setAppState(AppState* state);
    bool isLoading() const { return m_isLoading; }
    int count() const { return int(m_tiles.size()); }
    int selectedRow() const { return m_selectedRow; }
    QString primaryText() const;
    bool primaryIsPrimary() const { return m_selectedRow > 0; }
    QString ownClassName() const { return m_ownClassName; }
    void setOwnClassName(const QString& name);
    int thumbnailCaptures() const { return m_thumbnailCaptures; }
    QString chooserNote() const { return m_chooserNote; }

    // Lists the displays and windows once; later calls do nothing.
    Q_INVOKABLE void load();
    // Starts afresh for a new showing of the picker: "Audio Only" selected, no thumbnails, the
    // displays and windows listed again. A load still under way is dropped.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void select(int row);
    // Captures the tile's thumbnail unless it is cached or being captured.
    Q_INVOKABLE void loadThumbnail(int row);
    // The selected display's or window's filter; none for "Audio Only".
    std::optional<CaptureFilter> makeFilter() const;

    // The class name the desktop gives this application's windows.
    static QString applicationClassName();

Q_SIGNALS:
    void appStateChanged();
    void isLoadingChanged();
    void countChanged();
    void selectionChanged();
    void ownClassNameChanged();
    void thumbnailsChanged();
    void chooserNoteChanged();

private:
    struct Tile
    {
        TileKind kind = TileKind::AudioOnly;
        QString key;
        QString title;
        QString subtitle;
        QString icon;
        std::optional<CaptureFilter> filter;
    };
    static QCoro::Task<> loadContent(QPointer<ScreenPickerModel> self, std::shared_ptr<ScreenCapture> capture,
                                     QList<WindowInfo> windows, int generation);
    static QCoro::Task<> captureThumbnail(QPointer<ScreenPickerModel> self,
                                          std::shared_ptr<ScreenCapture> capture, CaptureFilter filter,
                                          QString key, int generation);
    static QCoro::Task<> loadPortalContent(QPointer<ScreenPickerModel> self, PortalScreenCast* portal,
                                           int generation);
    void setTiles(const QList<DisplayInfo>& displays, const QList<recording::PickerWindow>& windows);
    // The tiles of the portal's kinds of source (PortalSource bits).
    void setPortalTiles(quint32 sourceTypes, bool restoresChoice);
    void replaceTiles(const QList<Tile>& tiles);
    void setChooserNote(const QString& note);
    int rowOfKey(const QString& key) const;

    QPointer<AppState> m_state;
    QString m_ownClassName;
    bool m_isLoading = true;
    bool m_loadStarted = false;
    QList<Tile> m_tiles;
    int m_selectedRow = 0;
    QHash<QString, QString> m_thumbnails;
    QSet<QString> m_capturing;
    int m_thumbnailCaptures = 0;
    QString m_chooserNote;
    int m_generation = 0; // counts restarts; results of an earlier one are dropped
};

} // namespace corvinta
