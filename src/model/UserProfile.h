#pragma once
// The user's profile, written by the feature tour and shown by the settings screen. One per
// user account, no identity. It lives in "user_profile.json" in the application data folder;
// the data folder belongs to a later layer, so callers pass the file's path:
//
//   const QString path = dataFolder.file(UserProfile::fileName);      // a corvinta::DataFolder
//   UserProfile profile = UserProfile::load(path);
//   profile.name = name;
//   profile.save(path);
//
// Load and save run on the calling thread; they hold no lock.
#include "RecordResult.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace corvinta {

struct UserProfile
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QStringList useCases MEMBER useCases)
public:
    static constexpr QStringView fileName = u"user_profile.json";

    QString name;
    QStringList useCases; // in the order the writer gave

    // The profile in the file, or the empty profile when the file is missing, unreadable or
    // does not decode. Reports nothing.
    static UserProfile load(const QString& filePath);
    // Writes compact JSON, replacing the file atomically (creating its folder if needed). On
    // failure the previous file stays as it was; nothing is reported.
    void save(const QString& filePath) const;

    static RecordResult<UserProfile> fromJson(const QJsonObject& object);
    RecordResult<QJsonObject> toJson() const;
};

} // namespace corvinta
Q_DECLARE_METATYPE(corvinta::UserProfile)
