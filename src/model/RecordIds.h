#pragma once
// Record ids in their text form: the 36-character hexadecimal UUID with hyphens, upper-case.
// Meeting files and screenshot folders are named by this text.
#include <QString>
#include <QStringView>
#include <QUuid>
#include <optional>

namespace corvinta {

// "8F0C3A1E-5B2D-4C7A-9E41-0D6B2F9A7C33"
QString uuidText(const QUuid& id);

// Accepts exactly the 36-character form, in either case (no braces, no other spellings).
std::optional<QUuid> parseUuidText(QStringView text);

} // namespace corvinta
