#pragma once
// What the feedback submission tells about this installation: the device identifier, the
// hardware model, the operating-system version and the application's version.
//
//   QString id = DeviceIdentity::machineId();      // "" when /etc/machine-id is unreadable
//   QString model = DeviceIdentity::deviceModel(); // "unknown" when the firmware names none
//
// The device identifier is an application-specific id derived from the machine id, as
// machine-id(5) asks: HMAC-SHA256 keyed with the 128-bit machine id over Corvinta's own
// 128-bit application id, the first 16 bytes made a version-4 UUID (upper-case text). The same
// machine always gives the same identifier, other applications cannot match it to theirs, and
// the raw machine id never leaves the machine.
//
// Stateless; safe from any thread. Every call reads the files again.
#include <QString>
#include <QStringList>

namespace corvinta {

namespace DeviceIdentity {

inline constexpr char16_t defaultMachineIdPath[] = u"/etc/machine-id";

// The identifier derived from the machine id in `machineIdPath` (32 hexadecimal digits on its
// first line); "" when the file is missing, unreadable or holds no valid machine id.
QString machineId(const QString& machineIdPath = QString::fromUtf16(defaultMachineIdPath));

// The same derivation from a machine id's 32 hexadecimal digits; "" when they are not valid.
QString applicationSpecificId(QStringView machineIdHex);

// The firmware's name of the hardware model (DMI product name, or the device-tree model on
// boards without DMI): the first of `candidates` that holds text, up to its first zero byte,
// decoded as UTF-8 with invalid sequences replaced and trimmed; "unknown" when none does.
QString deviceModel(const QStringList& candidates = {
                        QStringLiteral("/sys/devices/virtual/dmi/id/product_name"),
                        QStringLiteral("/sys/firmware/devicetree/base/model")});

// The running kernel's version as major.minor.patch ("6.1.0"); the patch is always written,
// missing parts count as 0.
QString osVersion();

// The leading numbers of a version text as major.minor.patch ("6.1.0-18-amd64" -> "6.1.0",
// "6" -> "6.0.0"); "0.0.0" when it does not start with a number.
QString threePartVersion(QStringView text);

// "1.2 (45)": the short version and the build number in parentheses; "0.0.0" and "0" stand in
// for empty ones.
QString appVersionText(const QString& version, const QString& buildNumber);

} // namespace DeviceIdentity

} // namespace corvinta
