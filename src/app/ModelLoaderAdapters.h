#pragma once
// The model manager's view of the three services that load models. Each adapter holds its
// service weakly: once the service is gone a load fails and the rest does nothing.
// Main thread only.
#include "SpeechModelLoader.h"
#include "TextModelLoader.h"
#include "VisionModelLoader.h"

#include <QPointer>

#include <functional>

class SummarizationService;
namespace corvinta {
class TranscriptionService;
class VisualWalkService;
} // namespace corvinta
using corvinta::TranscriptionService;
using corvinta::VisualWalkService;

class SpeechLoaderAdapter final : public SpeechModelLoader {
public:
    SpeechLoaderAdapter(TranscriptionService* service, std::function<QString()> recommendedVariant, QObject* parent);
    QCoro::Task<void> loadModel(std::optional<QString> modelName) override;
    void unloadModel() override;
    double modelLoadProgress() const override;
    QString recommendedVariant() const override { return m_recommendedVariant ? m_recommendedVariant() : QString(); }

private:
    QPointer<TranscriptionService> m_service;
    std::function<QString()> m_recommendedVariant;
};

class TextLoaderAdapter final : public TextModelLoader {
public:
    TextLoaderAdapter(SummarizationService* service, QObject* parent);
    QCoro::Task<void> loadModel(std::optional<QString> id) override;
    void unloadModel() override;
    double modelLoadProgress() const override;

private:
    QPointer<SummarizationService> m_service;
};

class VisionLoaderAdapter final : public VisionModelLoader {
public:
    VisionLoaderAdapter(VisualWalkService* service, QObject* parent);
    QCoro::Task<void> downloadAndVerify() override;
    double downloadProgress() const override;

private:
    QPointer<VisualWalkService> m_service;
};
