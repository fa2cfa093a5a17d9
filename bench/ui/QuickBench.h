#pragma once
// What the screen benchmarks share: a home folder of their own and a window made from QML text,
// and a wait for the frame that shows a change.
//
//   bench::BenchHome home;                      // before the application object
//   QGuiApplication app(argc, argv);
//   QQuickWindow* window = bench::createWindow(engine, qml, url, {{"state", ...}});
//   bench::waitForFrame(window);
#include "QmlModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>
#include <cstdio>

namespace corvinta::bench {

// HOME and the XDG data and config folders in a temporary folder for the run, so a benchmark
// never reads or writes the user's own; the QML modules registered. Made before the
// application object, which reads those folders.
class BenchHome
{
public:
    BenchHome() : m_dir(QDir::tempPath() + QStringLiteral("/corvinta-bench-XXXXXX"))
    {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toLocal8Bit());
        corvinta::ui::initializeQml();
    }

private:
    QTemporaryDir m_dir;
};

// The window that the QML text `qml` (a Window at its root) makes with these initial
// properties, owned by the caller; null, with the errors printed, when it cannot be made.
inline QQuickWindow* createWindow(QQmlEngine& engine, const QByteArray& qml, const QUrl& url,
                                  const QVariantMap& properties)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, url);
    while (component.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject* root = component.createWithInitialProperties(properties);
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        delete root;
    }
    return window;
}

// Waits for the window's next frame after the change made now.
inline void waitForFrame(QQuickWindow* window)
{
    QEventLoop loop;
    const QMetaObject::Connection connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    QObject::disconnect(connection);
}

} // namespace corvinta::bench
