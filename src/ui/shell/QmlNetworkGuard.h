#pragma once
// What QML may load: local files, the application's resources and data: URLs. Every other
// request of an engine's network access (an image in rich text, an Image's or a Loader's
// source, an XMLHttpRequest) is refused before it leaves the process, and its host logged, so
// no text of a meeting or a model can make the screens fetch anything. The application's own
// downloads, update check and feedback have network managers of their own and are not affected.
//
//   QQmlApplicationEngine engine;
//   corvinta::ui::guardNetwork(engine);   // before the engine loads anything
#include <QUrl>

class QQmlEngine;

namespace corvinta::ui {

void guardNetwork(QQmlEngine& engine);

// Whether QML may load `url`: file: (on this machine), qrc: and data:.
bool qmlMayLoad(const QUrl& url);

} // namespace corvinta::ui
