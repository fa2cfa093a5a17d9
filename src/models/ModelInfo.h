#pragma once
// One on-device model's record as the model manager keeps it and the screens show it.
// A plain value; identified by `id`.
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>

namespace corvinta {

namespace ModelKinds {
Q_NAMESPACE

// Keys begin with a capital letter so that QML can name them (ModelKinds.Ready).
// Raw strings "Transcription", "Summarization", "Vision"; also the order of enumeration.
enum class ModelType { Transcription, Summarization, Vision };
Q_ENUM_NS(ModelType)

// Raw strings "Not Downloaded", "Downloading", "Ready", "Error".
enum class ModelStatus { NotDownloaded, Downloading, Ready, Error };
Q_ENUM_NS(ModelStatus)

QString rawString(ModelType type);
QString rawString(ModelStatus status);
std::optional<ModelType> modelTypeFromRaw(const QString& raw);
std::optional<ModelStatus> modelStatusFromRaw(const QString& raw);
} // namespace ModelKinds

struct ModelInfo
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(corvinta::ModelKinds::ModelType type MEMBER type)
    Q_PROPERTY(corvinta::ModelKinds::ModelStatus status MEMBER status)
    Q_PROPERTY(QString statusText READ statusText)
    Q_PROPERTY(double downloadProgress MEMBER downloadProgress)
    Q_PROPERTY(QString errorMessage READ errorText)
    Q_PROPERTY(bool hasError READ hasError)
    Q_PROPERTY(QString sizeDescription MEMBER sizeDescription)
    Q_PROPERTY(qint64 downloadBytesWritten MEMBER downloadBytesWritten)
    Q_PROPERTY(qint64 downloadTotalBytes MEMBER downloadTotalBytes)
    Q_PROPERTY(double downloadSpeedBytesPerSec MEMBER downloadSpeedBytesPerSec)
    Q_PROPERTY(QString formattedDownloadDetail READ formattedDownloadDetail)
public:
    using ModelType = ModelKinds::ModelType;
    using ModelStatus = ModelKinds::ModelStatus;

    QString id;
    QString displayName;
    ModelType type = ModelType::Transcription;
    ModelStatus status = ModelStatus::NotDownloaded;
    double downloadProgress = 0.0; // 0 to 1; 1.0 when ready
    std::optional<QString> errorMessage;
    QString sizeDescription;
    qint64 downloadBytesWritten = 0;
    qint64 downloadTotalBytes = 0; // 0 or less while no size has been reported
    double downloadSpeedBytesPerSec = 0.0;

    QString statusText() const { return ModelKinds::rawString(status); }
    QString errorText() const { return errorMessage.value_or(QString()); }
    bool hasError() const { return errorMessage.has_value(); }

    // "1.2 MB / 2.5 GB · 3.4 MB/s"; empty while nothing was received.
    QString formattedDownloadDetail() const;

    QJsonObject toJson() const;
    static std::optional<ModelInfo> fromJson(const QJsonObject& object);

    bool operator==(const ModelInfo&) const = default;
};

// Byte counts in decimal units restricted to KB, MB and GB ("512 KB", "12.3 MB", "2.35 GB").
QString formatByteCount(qint64 bytes);

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::ModelInfo)
