/*
 * Moves the process's home, XDG and temporary folders into a private directory before QML is
 * initialised, then gives each engine the resource import path and the `TestApp` singleton.
 */
#include "QuickTestSetup.h"

#include "CrashStacks.h"
#include "QmlModules.h"
#include "QuickTestApp.h"

#include <QDir>
#include <QQmlEngine>
#include <QtQml/qqml.h>

QuickTestSetup::QuickTestSetup() : m_home(QDir::tempPath() + QStringLiteral("/corvinta-quicktest-XXXXXX"))
{
    // Comes first so that a crash in the rest of the set-up also prints its stacks.
    corvinta::test::printStacksOnCrash();
    const QString home = m_home.path();
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
    // Setting `TMPDIR` creates nothing, so the folder must exist before temporary files are opened
    // in it.
    QDir().mkpath(home + QStringLiteral("/tmp"));
    qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toLocal8Bit());
    corvinta::ui::initializeQml();
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // One registration; each engine (one per test file) makes its own instance.
    static const bool registered = [] {
        qmlRegisterSingletonType<corvinta::QuickTestApp>(
            "Corvinta.Testing", 1, 0, "TestApp",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new corvinta::QuickTestApp; });
        return true;
    }();
    Q_UNUSED(registered);
}
