#pragma once
// One Corvinta per data folder. The first run holds a lock file in the data folder and a name on
// the session bus, "app.corvinta.Corvinta.d" followed by a short hash of the folder, with the
// freedesktop application interface's Activate method at the matching object path. A later
// start on the same folder finds the lock held, asks the holder to bring its window forward and
// ends before it opens or changes anything there.
//
//   SingleInstance instance(dataFolder.root());
//   if (!instance.claim())
//       return 0;                                 // the first one was asked to come forward
//   QObject::connect(&instance, &SingleInstance::activated, window, &QWindow::raise);
//
// A lock left by a process that has ended (a crash, a kill, a power cut) is taken over. Without
// a session bus the lock alone keeps a second start out, and nothing is brought forward. Each
// data folder has a name of its own, so runs on different folders (tests side by side on one
// bus) never meet. The destructor, or release(), lets go of both (the relaunch after a
// permission reset starts the new run only after that).
//
// Main thread only. claim() blocks for the bus's answers (a start does nothing else meanwhile).
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

class QLockFile;

namespace corvinta {

class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit SingleInstance(QString dataFolder, QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // True: this is the one run on the folder (the folder is created when missing). False:
    // another run holds it and was asked to come forward.
    bool claim();
    void release();

    // The bus name and object path of the run on `dataFolder`.
    static QString busNameFor(const QString& dataFolder);
    static QString objectPathFor(const QString& dataFolder);

public Q_SLOTS:
    // The freedesktop application interface: another start asks this run to come forward.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

Q_SIGNALS:
    void activated();

private:
    void askTheHolderToComeForward();

    QString m_dataFolder;
    QDBusConnection m_bus;
    std::unique_ptr<QLockFile> m_lock;
    bool m_nameHeld = false;
    bool m_objectRegistered = false;
};

} // namespace corvinta
