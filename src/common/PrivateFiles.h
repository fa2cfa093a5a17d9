#pragma once
// A meeting's files are the user's alone: folders 0700 and files 0600, whatever the umask the
// application was started with (022 gives every other account read access to a home that is
// itself readable, as many are).
//
//   privatefiles::restrictNewFiles();          // once, before the first file is written
//   privatefiles::tightenTree(dataFolder);     // folders and files an earlier version made
//
// restrictNewFiles() sets the process's file mode creation mask, which every thread shares:
// every file and folder the process (and a program it starts) creates from then on is
// private, whichever library writes it (Qt, FFmpeg, the engines).
#include <QString>

namespace corvinta::privatefiles {

void restrictNewFiles();

// Takes group and other permissions off `root` and everything below it. Symbolic links are
// neither followed nor changed. Returns how many entries were changed.
int tightenTree(const QString& root);

} // namespace corvinta::privatefiles
