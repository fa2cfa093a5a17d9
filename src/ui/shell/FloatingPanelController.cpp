/*
 * Owns at most one recording panel and drives it from a single switch: setRecording() opens or
 * closes it. Opening runs the factory, then places, decorates and shows the window, in that order;
 * a failed factory leaves no panel, so the next opening tries afresh. The window is held through a
 * QPointer, so one destroyed elsewhere counts as no panel.
 */
#include "FloatingPanelController.h"

#include "Log.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <algorithm>

namespace corvinta {

namespace {
void log(const QString& text)
{
    corvinta::logLine(u"FloatingPanel", text);
}
} // namespace

FloatingPanelController::FloatingPanelController(WindowFactory factory, WindowDecorator decorate,
                                                 QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_decorate(std::move(decorate))
{
}

// Deletes at once, since an event loop may no longer run to carry out a deleteLater(); without a
// panel this deletes null, which does nothing.
FloatingPanelController::~FloatingPanelController()
{
    delete m_panel.data();
}

void FloatingPanelController::setRecording(bool recording)
{
    if (recording)
        open();
    else
        close();
}

// For an area at (0, 0) of 1920 x 1040 and a 300 x 80 panel, x is 1920 - 16 - 300 = 1604 and y is
// 1040 - 32 - 80 = 928. In an area only 200 wide, x would be -116 and is raised to 0.
QPoint FloatingPanelController::panelPosition(const QRect& availableArea, const QSize& size)
{
    const int x = availableArea.x() + availableArea.width() - kTrailingMargin - size.width();
    const int y = availableArea.y() + availableArea.height() - kBottomMargin - size.height();
    return {std::max(x, availableArea.x()), std::max(y, availableArea.y())};
}

void FloatingPanelController::open()
{
    // A repeated start keeps the panel already open.
    if (m_panel)
        return;
    QWindow* window = m_factory ? m_factory() : nullptr;
    if (!window) {
        log(QStringLiteral("The recording panel could not be made; the recording goes on without it"));
        Q_EMIT panelFailed(QStringLiteral("no panel window"));
        return;
    }
    m_panel = window;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->setScreen(screen);
        // The window's own size decides the position, so the factory must return it already sized.
        const QRect area = screen->availableGeometry();
        window->setPosition(panelPosition(area, window->size()));
    } else {
        log(QStringLiteral("No screen to place the recording panel on"));
    }
    if (m_decorate)
        m_decorate(window);
    window->show();
    Q_EMIT panelChanged();
}

void FloatingPanelController::close()
{
    if (!m_panel)
        return;
    QPointer<QWindow> closing = m_panel;
    // Cleared before close(), so code that runs during the closing already finds panel() null.
    m_panel = nullptr;
    closing->close();
    // Deferred, because the call may come from one of the window's own handlers.
    closing->deleteLater();
    Q_EMIT panelChanged();
}

FloatingPanelController::WindowFactory
FloatingPanelController::qmlFactory(QQmlEngine& engine, const QUrl& url, const QVariantMap& initialProperties)
{
    // The factory can outlive the engine; the guard then makes it return null.
    QPointer<QQmlEngine> guardedEngine(&engine);
    return [guardedEngine, url, initialProperties]() -> QWindow* {
        if (!guardedEngine)
            return nullptr;
        QQmlComponent component(guardedEngine, url);
        if (component.isError()) {
            log(QStringLiteral("Failed to load ") + url.toString() + QStringLiteral(": ") +
                component.errorString());
            return nullptr;
        }
        QObject* object = component.createWithInitialProperties(initialProperties);
        if (!object) {
            log(QStringLiteral("Failed to create ") + url.toString() + QStringLiteral(": ") +
                component.errorString());
            return nullptr;
        }
        auto* window = qobject_cast<QWindow*>(object);
        if (!window) {
            log(QStringLiteral("The root of ") + url.toString() + QStringLiteral(" is not a window"));
            // Nobody else owns the created object, so a root of the wrong type is deleted here.
            delete object;
            return nullptr;
        }
        return window;
    };
}

} // namespace corvinta
