#pragma once
// The audio files an import offers: every container and codec the decoder (AudioFileReader,
// FFmpeg) reads that recordings are kept in. One list for every import dialog.
//
//   FileDialog { nameFilters: ImportFormats.audioNameFilters }   // QML (Corvinta.State)
//   AudioImportFormats::extensions().contains(u"flac")           // lower case, without the dot
#include <QStringList>

namespace corvinta {

struct AudioImportFormats
{
    // File name extensions, lower case, without the dot.
    static QStringList extensions();
    // A file dialog's filters: "Audio files (*.m4a *.mp3 …)" with each extension in lower and
    // upper case (name filters match case-sensitively here), then "All files (*)".
    static QStringList dialogNameFilters();
    // Where an import dialog opens: the user's Music folder when there is one, else the home
    // folder (never the process's working folder).
    static QString dialogStartFolder();
};

} // namespace corvinta
