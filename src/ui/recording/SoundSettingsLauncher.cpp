/*
 * Resolves one settings program at construction and launches that stored result on request, so a
 * program installed or removed later goes unnoticed until a new object is made.
 */
#include "SoundSettingsLauncher.h"

#include "Log.h"

#include <QProcess>
#include <QStandardPaths>

namespace corvinta {

SoundSettingsLauncher::SoundSettingsLauncher(QStringList searchPath)
{
    for (const Command& candidate : knownCommands()) {
        const QString found = QStandardPaths::findExecutable(candidate.program, searchPath);
        if (!found.isEmpty()) {
            // Keeps the full path that was found, not the bare name, so open() needs no second
            // lookup and a custom searchPath still decides which program is started.
            m_command = Command{found, candidate.arguments};
            return;
        }
    }
}

QList<SoundSettingsLauncher::Command> SoundSettingsLauncher::knownCommands()
{
    return {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
        {QStringLiteral("pavucontrol"), {}},
        {QStringLiteral("pavucontrol-qt"), {}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
    };
}

bool SoundSettingsLauncher::open() const
{
    if (!m_command)
        return false;
    // A list of arguments, never a shell.
    const bool started = QProcess::startDetached(m_command->program, m_command->arguments);
    if (!started)
        corvinta::logLine(u"Recording",
                          QStringLiteral("Could not open the sound settings: ") + m_command->program);
    return started;
}

} // namespace corvinta
