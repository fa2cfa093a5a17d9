#pragma once
// A speaker label within one meeting, made by the speaker labeller. Segments refer to it by
// `id` only. Equal when all three fields are equal; the hash combines them in order.
#include "RecordResult.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

namespace corvinta {

struct Speaker
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int colorIndex MEMBER colorIndex)
public:
    Speaker() : id(QUuid::createUuid()) {} // a fresh id
    explicit Speaker(const QUuid& id_) : id(id_) {}

    QUuid id;      // constant once made; referred to by TranscriptSegment::speakerId
    QString label; // "Speaker 1", "Speaker 2", …
    int colorIndex = 0;

    QString idText() const;

    static RecordResult<Speaker> fromJson(const QJsonObject& object);
    RecordResult<QJsonObject> toJson() const;

    friend bool operator==(const Speaker&, const Speaker&) = default;
};

size_t qHash(const Speaker& speaker, size_t seed = 0) noexcept;

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::Speaker)
