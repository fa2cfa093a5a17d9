#pragma once
// Whether Corvinta runs as an installed desktop application: a session bus with a
// notification service is present. It asks the bus with blocking calls, for callers that may
// wait (a test that checks the bus it runs on); the application follows the service through
// its notification center (NotificationCenter::serviceState()), which never blocks.
namespace corvinta {

bool runsAsInstalledApplication();

} // namespace corvinta
