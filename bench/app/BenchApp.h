#pragma once
// What the application benches start, as the application starts it: the state's surroundings
// over a library folder (its meetings in <folder>/data, imports in <folder>/Documents), the tour
// done, the microphone allowed, no network and no notifications; and the main window.
//
//   BenchApp bench(folder);
//   AppState state(bench.env);
//   QQmlEngine engine;
//   std::unique_ptr<QObject> window(bench.createMainWindow(engine, state));
#include "AppEnvironment.h"
#include "AppState.h"
#include "LlamaTextModelRuntime.h"
#include "NotificationCenter.h"
#include "PermissionManager.h"
#include "QuickTestApp.h"
#include "ScreenCapture.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WhisperSpeechEngine.h"
#include "X11WindowSource.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <cstdio>

namespace corvinta::bench {

struct BenchApp
{
    explicit BenchApp(const QString& folder)
    {
        const QUrl closedHost(QStringLiteral("http://127.0.0.1:9"));
        settings->setValue(QString::fromUtf16(SettingsKeys::onboardingCompleted), true);
        env.settings = settings;
        env.dataFolder = corvinta::DataFolder(folder + QStringLiteral("/data"));
        env.documentsDirectory = folder + QStringLiteral("/Documents");
        env.buildNumber = QStringLiteral("1");
        env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>(closedHost);
        env.assistantRuntime = std::make_shared<corvinta::LlamaTextModelRuntime>(closedHost);
        env.windows = &windows;
        env.notifications = &notifications;
        env.screenCapture = std::make_shared<ScreenCapture>();
        env.hubHost = closedHost;
        env.notificationsEnabled = false;
    }

    // The main window over `state`, 1300 × 860 and shown; null (with the error printed) when it
    // cannot be made.
    QObject* createMainWindow(QQmlEngine& engine, AppState& state)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Corvinta.Design\nimport Corvinta.State\n"
            "import Corvinta.Shell\n"
            "ApplicationWindow { id: window; width: 1300; height: 860; visible: true\n"
            "  color: Theme.windowBackground\n"
            "  required property AppState appState\n"
            "  required property PermissionManager perms\n"
            "  required property SettingsStore settings\n"
            "  MainView { anchors.fill: parent; appState: window.appState; perms: window.perms;\n"
            "    settings: window.settings } }",
            QUrl(QStringLiteral("file:///bench/MainWindow.qml")));
        QObject* root = component.createWithInitialProperties(
            {{QStringLiteral("appState"), QVariant::fromValue(static_cast<QObject*>(&state))},
             {QStringLiteral("perms"), QVariant::fromValue(static_cast<QObject*>(perms))},
             {QStringLiteral("settings"), QVariant::fromValue(static_cast<QObject*>(settings))}});
        if (!root)
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return root;
    }

    QuickTestApp made;
    SettingsStore* settings = made.makeSettings();
    PermissionManager* perms = made.makePermissions(settings, true);
    X11WindowSource windows;
    NotificationCenter notifications;
    AppState::Environment env;
};

} // namespace corvinta::bench
