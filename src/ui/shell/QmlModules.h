#pragma once
// Our QML modules are static plugins. An executable that loads QML calls initializeQml() once,
// before its first engine: it imports every module (state, design, the screens, the shell)
// and sets the Qt Quick Controls style, so the application and its tests draw alike, and
// gives windows an alpha channel.
//
//   corvinta::ui::initializeQml();
//   QQmlApplicationEngine engine;
namespace corvinta::ui {

// The Qt Quick Controls style of the application and of every test.
inline constexpr char kControlsStyle[] = "Basic";

void initializeQml();

} // namespace corvinta::ui
