#pragma once
// Whether Corvinta runs as an installed desktop application: a session bus with a
// notification service is present. Local notifications (and their categories) are used only
// then; otherwise they are skipped silently.
namespace corvinta {

bool runsAsInstalledApplication();

} // namespace corvinta
