/*
 * Keeps the user profile in a small JSON file. Loading goes from file to document to fromJson and
 * falls back to an empty profile at the first step that fails; saving runs toJson and then
 * replaces the file.
 */
#include "UserProfile.h"

#include "JsonFields.h"
#include "RecordJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace corvinta {

UserProfile UserProfile::load(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // A parse error gives a null document, so this test catches broken JSON as well as an array at
    // the top.
    if (!document.isObject())
        return {};
    RecordResult<UserProfile> profile = fromJson(document.object());
    return profile ? std::move(profile).value() : UserProfile();
}

void UserProfile::save(const QString& filePath) const
{
    const RecordResult<QJsonObject> object = toJson();
    // A profile that cannot be encoded stops here, before the folder or the file is touched.
    if (!object)
        return;
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    (void)RecordJson::writeFileAtomically(filePath, QJsonDocument(*object).toJson(QJsonDocument::Compact));
}

RecordResult<UserProfile> UserProfile::fromJson(const QJsonObject& object)
{
    JsonFields::Reader in(object);
    UserProfile profile;
    profile.name = in.string(u"name");
    profile.useCases = in.stringList(u"useCases");
    if (!in.ok())
        return RecordResult<UserProfile>::failure(in.error());
    return profile;
}

RecordResult<QJsonObject> UserProfile::toJson() const
{
    JsonFields::Writer out;
    out.string(u"name", name);
    out.stringList(u"useCases", useCases);
    return out.result();
}

} // namespace corvinta
