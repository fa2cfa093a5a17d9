#pragma once
// The floating recording panel's life: one panel while a recording runs, made when the
// recording starts, placed in the bottom-trailing corner of the primary screen's available
// area (what docks and desktop panels leave free), turned into a floating window and shown;
// closed and deleted when the recording ends.
//
//   FloatingPanelController panels(FloatingPanelController::qmlFactory(engine, url, props));
//   QObject::connect(&state, &AppState::isRecordingChanged, &panels,
//                    [&] { panels.setRecording(state.isRecording()); });
//
// A factory that cannot make the panel returns null; the controller logs it and tries again
// at the next recording. Main thread only.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>
#include <functional>

class QQmlEngine;

namespace corvinta {

class FloatingPanelController : public QObject
{
    Q_OBJECT
public:
    // Makes a new panel window, not yet shown; the controller owns what it returns.
    using WindowFactory = std::function<QWindow*()>;
    // Decorates a new window before it is shown (frameless, above others, every desktop).
    using WindowDecorator = std::function<void(QWindow*)>;

    // Gaps between the panel and the edges of the available area, in points.
    static constexpr int kTrailingMargin = 16;
    static constexpr int kBottomMargin = 32;

    explicit FloatingPanelController(WindowFactory factory, WindowDecorator decorate = {},
                                     QObject* parent = nullptr);
    ~FloatingPanelController() override;

    // Opens the panel when `recording` turns true, closes it when it turns false.
    void setRecording(bool recording);
    QWindow* panel() const { return m_panel; }

    // Where a panel of `size` goes in `availableArea`: its bottom-trailing corner, inset by
    // the margins, and never outside the area's top-left corner.
    static QPoint panelPosition(const QRect& availableArea, const QSize& size);

    // A factory that makes the panel from a QML file whose root is a Window, with the given
    // initial (required) properties. Load and creation errors go to the log.
    static WindowFactory qmlFactory(QQmlEngine& engine, const QUrl& url,
                                    const QVariantMap& initialProperties);

Q_SIGNALS:
    // The panel was made and shown, or closed (panel() tells which).
    void panelChanged();
    void panelFailed(const QString& reason);

private:
    void open();
    void close();

    WindowFactory m_factory;
    WindowDecorator m_decorate;
    QPointer<QWindow> m_panel;
};

} // namespace corvinta
