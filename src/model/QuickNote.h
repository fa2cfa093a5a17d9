#pragma once
// A stand-alone note of the quick-notes screen; all of them are kept in one file.
// Equal when all five fields are equal (two absent meeting ids are equal, an absent one never
// equals a present one); the hash combines the five in order.
#include "RecordResult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvinta {

struct QuickNote
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QDateTime date MEMBER date)
    Q_PROPERTY(QString meetingId READ meetingIdText)
    Q_PROPERTY(bool isPinned MEMBER isPinned)
    Q_PROPERTY(QString formattedTime READ formattedTime)
public:
    QuickNote() : id(QUuid::createUuid()) {} // a fresh id
    explicit QuickNote(const QUuid& id_) : id(id_) {}

    QUuid id; // constant once made
    QString text;
    QDateTime date;                 // when the note was written; whole seconds in files
    std::optional<QUuid> meetingId; // the meeting being recorded when it was written
    bool isPinned = false;

    QString idText() const;
    QString meetingIdText() const; // empty when unlinked

    // When `date` lies in today (local calendar): the locale's short time ("3:42 PM");
    // yesterday: "Yesterday " and that time; otherwise abbreviated month, day, hour and
    // minutes arranged by the locale ("Dec 14, 3:42 PM" in US English).
    QString formattedTime() const;
    QString formattedTime(const QDateTime& now, const QLocale& locale) const;

    static RecordResult<QuickNote> fromJson(const QJsonObject& object);
    RecordResult<QJsonObject> toJson() const;

    friend bool operator==(const QuickNote&, const QuickNote&) = default;
};

size_t qHash(const QuickNote& note, size_t seed = 0) noexcept;

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::QuickNote)
