#pragma once
// Opens the desktop's sound settings, where one is installed: the first of the known sound
// settings tools found on the search path (GNOME's sound panel, the PulseAudio volume
// control, its Qt variant, Plasma's audio module).
//
//   SoundSettingsLauncher launcher;           // the PATH of this process
//   if (launcher.isAvailable()) launcher.open();
//
// The tool is looked up once, when the launcher is made. Main thread only.
#include <QString>
#include <QStringList>
#include <optional>

namespace corvinta {

class SoundSettingsLauncher
{
public:
    struct Command
    {
        QString program;
        QStringList arguments;
    };

    // `searchPath`: the folders to look in; empty: the PATH of this process.
    explicit SoundSettingsLauncher(QStringList searchPath = {});

    bool isAvailable() const { return m_command.has_value(); }
    const std::optional<Command>& command() const { return m_command; }
    // Starts the tool detached; false when none is installed or it could not be started.
    bool open() const;

    // The tools, in the order they are tried.
    static QList<Command> knownCommands();

private:
    std::optional<Command> m_command;
};

} // namespace corvinta
