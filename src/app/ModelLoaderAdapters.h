#pragma once
// The model manager's view of the three services that load models. Each adapter holds its
// service weakly: once the service is gone a load fails and the rest does nothing. The
// application state owns the adapters (shared_ptr); the manager holds them weakly.
// Main thread only.
#include "ModelLoader.h"

#include <QPointer>
#include <functional>

namespace corvinta {

class SummarizationService;
class TranscriptionService;
class VisualWalkService;

class SpeechLoaderAdapter final : public ModelLoader
{
public:
    SpeechLoaderAdapter(TranscriptionService* service, std::function<QString()> recommendedVariant);
    QCoro::Task<void> loadModel(std::optional<QString> modelName) override;
    void unloadModel() override;
    double modelLoadProgress() const override;
    QString recommendedVariant() const override
    {
        return m_recommendedVariant ? m_recommendedVariant() : QString();
    }

private:
    QPointer<TranscriptionService> m_service;
    std::function<QString()> m_recommendedVariant;
};

class TextLoaderAdapter final : public ModelLoader
{
public:
    explicit TextLoaderAdapter(SummarizationService* service);
    QCoro::Task<void> loadModel(std::optional<QString> id) override;
    void unloadModel() override;
    double modelLoadProgress() const override;

private:
    QPointer<SummarizationService> m_service;
};

// The vision check loads the model once and releases it itself.
class VisionLoaderAdapter final : public ModelLoader
{
public:
    explicit VisionLoaderAdapter(VisualWalkService* service);
    QCoro::Task<void> loadModel(std::optional<QString> id) override;
    double modelLoadProgress() const override;

private:
    QPointer<VisualWalkService> m_service;
};

} // namespace corvinta
