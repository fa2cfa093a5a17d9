#pragma once
// A note typed during a recording; attached to its meeting when the recording stops.
// Equal when all three fields are equal; the hash combines them in order.
#include "RecordResult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

namespace corvinta {

struct UserNote
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
public:
    UserNote() : id(QUuid::createUuid()) {} // a fresh id
    explicit UserNote(const QUuid& id_) : id(id_) {}

    QUuid id; // constant once made
    QString text;
    QDateTime timestamp; // when the note was typed; kept to whole seconds in files

    QString idText() const;

    static RecordResult<UserNote> fromJson(const QJsonObject& object);
    RecordResult<QJsonObject> toJson() const;

    friend bool operator==(const UserNote&, const UserNote&) = default;
};

size_t qHash(const UserNote& note, size_t seed = 0) noexcept;

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::UserNote)
