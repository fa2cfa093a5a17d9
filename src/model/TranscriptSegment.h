#pragma once
// One timed piece of a meeting's transcript. Times are seconds from the start of the audio.
// Refers to its speaker by id only. No equality is defined.
#include "RecordResult.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvinta {

struct TranscriptSegment
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(double startTime MEMBER startTime)
    Q_PROPERTY(double endTime MEMBER endTime)
    Q_PROPERTY(QString speakerId READ speakerIdText)
    Q_PROPERTY(double confidence MEMBER confidence)
    Q_PROPERTY(QString formattedTimeRange READ formattedTimeRange)
public:
    TranscriptSegment() : id(QUuid::createUuid()) {} // a fresh id
    explicit TranscriptSegment(const QUuid& id_) : id(id_) {}

    QUuid id; // constant once made
    QString text;
    double startTime = 0.0;
    double endTime = 0.0;
    std::optional<QUuid> speakerId; // a Speaker of the same meeting
    double confidence = 0.0;        // 0 to 1

    QString idText() const;
    QString speakerIdText() const; // empty when there is no speaker

    // The shared "m:ss" label of transcript times: 65.2 -> "1:05".
    static QString formatTime(double seconds);
    // "1:05 – 1:11": the labels of startTime and endTime joined by " – ".
    QString formattedTimeRange() const;

    static RecordResult<TranscriptSegment> fromJson(const QJsonObject& object);
    RecordResult<QJsonObject> toJson() const;
};

} // namespace corvinta
Q_DECLARE_METATYPE(corvinta::TranscriptSegment)
