#pragma once
// The set-up of every Qt Quick test program: a private temporary home (so models, data and
// settings never touch the user's), our QML modules and the application's controls style,
// and the singleton TestApp (QuickTestApp) in every test's engine.
//
//   QUICK_TEST_MAIN_WITH_SETUP(ui_shell_test, QuickTestSetup)
#include <QObject>
#include <QTemporaryDir>

class QQmlEngine;

class QuickTestSetup : public QObject
{
    Q_OBJECT
public:
    QuickTestSetup();

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine);

private:
    QTemporaryDir m_home;
};
