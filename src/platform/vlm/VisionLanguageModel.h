#pragma once
// A vision-language model on llama.cpp's mtmd: a GGUF text model with its vision projector,
// answering one user turn that carries text and one image.
//
//   auto model = vlm::VisionLanguageModel::load(modelPath, projectorPath); // blocking: worker
//   auto result = model->describe(u"Describe this screenshot."_qs, jpegPath, settings, onChunk, stop);
//
// Thread rules: load() and describe() block and belong on a worker thread. A model may be
// shared between threads: describe() and releaseCache() take the model's exclusive access (a
// mutex), so two generations never overlap and never share the KV cache. onChunk runs on the
// generating thread inside that access: it must return quickly and must not call the model.
//
// Images: the file is decoded with QImage (orientation applied) and scaled, aspect ratio kept,
// to fit inside imageTarget() (896 × 640 by default); the projector may reduce it further to
// its own token budget. A file that cannot be decoded fails the call with LlmError.
//
// Built on the text layer: the text model is an llm::LlamaModel (its loader, context, sampler and
// prompt pieces), and this layer adds the vision projector and the image's place in the prompt.
// The user's text is content (never parsed for special tokens); only the template's scaffolding
// and the projector's own image markers are.
//
// Memory: owns the text model (with its one llama context and KV cache, emptied at the start
// of every generation) and the projector context; releaseCache() frees the llama context.
// Everything is freed when the last shared_ptr goes.
//
// Device: the text model's (llm::LlamaModel, a GPU with room for both or the CPU); the projector
// goes on the same device, and on the CPU when it cannot start on the GPU.
//
// Cancellation: a stop requested on the token is checked by llama.cpp's abort callback during
// each decode and between tokens; describe() then ends with StopReason::Cancelled and the text
// so far, load() with LlmError. Image encoding itself runs to its end (a fraction of a second
// to a few seconds), then the stop takes effect.
#include "LlamaModel.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <mutex>
#include <stop_token>

struct mtmd_context;

namespace corvinta::vlm {

using corvinta::llm::GenerationResult;
using corvinta::llm::GenerationSettings;
using corvinta::llm::LlmError;
using corvinta::llm::StopReason;

struct LoadOptions
{
    int threads = 0;                     // 0: compute::engineThreadCount()
    QSize imageTarget = QSize(896, 640); // width × height an image is fitted into
    corvinta::compute::DevicePreference device = corvinta::compute::DevicePreference::Automatic;
};

class VisionLanguageModel
{
public:
    using ChunkCallback = std::function<void(const QString& chunk)>;

    // Loads the text model and its projector; throws LlmError when either cannot be loaded,
    // the projector does not take images, or the stop is requested.
    static std::shared_ptr<VisionLanguageModel> load(const QString& modelPath, const QString& projectorPath,
                                                     const LoadOptions& options = {},
                                                     std::stop_token stop = {});
    ~VisionLanguageModel();
    VisionLanguageModel(const VisionLanguageModel&) = delete;
    VisionLanguageModel& operator=(const VisionLanguageModel&) = delete;

    QString modelPath() const { return m_modelPath; }
    QSize imageTarget() const { return m_imageTarget; }
    // Where the text model's weights and the projector are.
    const corvinta::compute::ModelDevice& device() const { return m_text->device(); }

    // The image as the model sees it: decoded, oriented, fitted into `target` (never enlarged)
    // and converted to 8-bit RGB. A null image when the file cannot be decoded.
    static QImage prepareImage(const QString& imagePath, QSize target);

    // One user turn of `text` with the image placed before it, through the model's own chat
    // template with the generation prompt added. Text chunks go to onChunk in order.
    // Throws LlmError when the image cannot be read, the prompt does not fit or a decode fails.
    GenerationResult describe(const QString& text, const QString& imagePath,
                              const GenerationSettings& settings, const ChunkCallback& onChunk = {},
                              std::stop_token stop = {});

    // Frees the llama context and its KV cache (the next generation makes a new one).
    void releaseCache();

    // The prompt of one user turn of `text` with the image placed before it, through the
    // model's own chat template with the generation prompt added.
    corvinta::llm::Prompt prompt(const QString& text) const;

private:
    // The projector in mtmd's own holder, kept out of this header.
    struct Handles;

    VisionLanguageModel(QString modelPath, int threads, QSize imageTarget);

    QString m_modelPath;
    int m_threads = 1;
    QSize m_imageTarget;
    std::mutex m_access; // the projector is used by one generation at a time
    // Destruction order: the projector before the text model it was made from.
    std::shared_ptr<corvinta::llm::LlamaModel> m_text;
    std::unique_ptr<Handles> m_handles; // never null
};

} // namespace corvinta::vlm
