/*
 * Forwards the model manager's load, unload and progress calls to the speech, text and vision
 * services. A load checks its service first and then awaits the service's own task, so the
 * adapter's task finishes or fails with it. Progress reads 0.0 without a service.
 */
#include "ModelLoaderAdapters.h"

#include "SummarizationService.h"
#include "TranscriptionService.h"
#include "VisualWalkService.h"

#include <stdexcept>

namespace corvinta {

namespace {
// Called inside coroutines, so the exception is kept in the task and reaches the caller at its
// co_await, not at the call.
[[noreturn]] void serviceGone()
{
    throw std::runtime_error("The model service is no longer available.");
}
} // namespace

SpeechLoaderAdapter::SpeechLoaderAdapter(TranscriptionService* service,
                                         std::function<QString()> recommendedVariant)
    : m_service(service), m_recommendedVariant(std::move(recommendedVariant))
{
}

QCoro::Task<void> SpeechLoaderAdapter::loadModel(std::optional<QString> modelName)
{
    // The check and the call both use this copy in the coroutine frame, and no member is read
    // after the await.
    QPointer<TranscriptionService> service = m_service;
    if (!service)
        serviceGone();
    co_await service->loadModel(modelName);
}

void SpeechLoaderAdapter::unloadModel()
{
    if (m_service)
        m_service->unloadModel();
}

double SpeechLoaderAdapter::modelLoadProgress() const
{
    return m_service ? m_service->modelLoadProgress() : 0.0;
}

TextLoaderAdapter::TextLoaderAdapter(SummarizationService* service) : m_service(service) {}

QCoro::Task<void> TextLoaderAdapter::loadModel(std::optional<QString> id)
{
    QPointer<SummarizationService> service = m_service;
    if (!service)
        serviceGone();
    co_await service->loadModel(id);
}

void TextLoaderAdapter::unloadModel()
{
    if (m_service)
        m_service->unloadModel();
}

double TextLoaderAdapter::modelLoadProgress() const
{
    return m_service ? m_service->modelLoadProgress() : 0.0;
}

VisionLoaderAdapter::VisionLoaderAdapter(VisualWalkService* service) : m_service(service) {}

// The requested id is ignored, since downloadAndVerify takes none.
QCoro::Task<void> VisionLoaderAdapter::loadModel(std::optional<QString>)
{
    QPointer<VisualWalkService> service = m_service;
    if (!service)
        serviceGone();
    co_await service->downloadAndVerify();
}

double VisionLoaderAdapter::modelLoadProgress() const
{
    return m_service ? m_service->downloadProgress() : 0.0;
}

} // namespace corvinta
