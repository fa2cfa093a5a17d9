#pragma once
// One screenshot of a meeting: a JPEG in the meeting's screenshot folder. All fields are set
// when it is made and not changed afterwards. No equality is defined.
#include "RecordResult.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace corvinta {

struct MeetingScreenshot
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(double timestamp MEMBER timestamp)
    Q_PROPERTY(QUrl imageFileURL MEMBER imageFileURL)
    Q_PROPERTY(QString formattedTimestamp READ formattedTimestamp)
public:
    MeetingScreenshot() : id(QUuid::createUuid()) {} // a fresh id
    explicit MeetingScreenshot(const QUuid& id_) : id(id_) {}

    QUuid id;
    double timestamp = 0.0; // seconds since the recording started
    QUrl imageFileURL;      // a local file URL

    QString idText() const;
    // "m:ss" of `timestamp`.
    QString formattedTimestamp() const;

    static RecordResult<MeetingScreenshot> fromJson(const QJsonObject& object);
    RecordResult<QJsonObject> toJson() const;
};

} // namespace corvinta
Q_DECLARE_METATYPE(corvinta::MeetingScreenshot)
