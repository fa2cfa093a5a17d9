#pragma once
// Where a model runs: on a Vulkan GPU with room for it, or on the CPU.
//
//   compute::ModelDevice device = compute::chooseModelDevice(*compute::ggufFootprint(path));
//   ... load with device.device and device.layers; when that fails: device = compute::cpuAfter(device, why)
//   compute::logModelDevice(u"LlamaModel", path, device); // one line: which device and why
//
// A GPU is a Vulkan device of the discrete or integrated kind that ggml's Vulkan back end lists
// (loadEngineBackends() loads it) and that starts. A software device (Mesa's lavapipe, which
// Vulkan lists as a device of the CPU kind) is never chosen on its own: it computes on the same
// cores as the CPU back end, only slower. CORVINTA_GPU_ALLOW_SOFTWARE=1 in the environment lets
// the choice take one, for the tests: on a machine without a GPU, lavapipe is then the device
// the GPU code runs on. ggml itself lists a device of the CPU kind only when
// GGML_VK_VISIBLE_DEVICES names it (0 on a machine whose only Vulkan device is lavapipe).
//
// Room: a model's footprint is what must sit on the device whole (a speech model, a vision
// projector) and its layers in the order llama.cpp offloads them (the output layer, then the
// blocks from the last one down), each with its share of a KV cache of kPlannedContextTokens.
// A device's room is its free memory less kComputeHeadroomBytes for the compute buffers. The
// device that holds the most layers is chosen (a discrete GPU before an integrated one when
// they hold as many): all layers when everything fits, otherwise as many as fit; the CPU when
// the whole part or not one layer fits.
//
// Thread rules: every function may be called from any thread; chooseModelDevice() starts the
// chosen device (ggml keeps it for later loads), which takes a while the first time.
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

struct ggml_backend_device;

namespace corvinta::compute {

// The KV cache a layer's share is counted for: the notes of one segment (prompt and answer)
// and an assistant's answer over its context fit in it.
inline constexpr int kPlannedContextTokens = 8192;
inline constexpr std::uint64_t kComputeHeadroomBytes = 512ull << 20;

// What Vulkan says a device is (VkPhysicalDeviceType).
enum class GpuKind { Discrete, Integrated, Virtual, Software, Other };

struct GpuCandidate
{
    QString name;
    GpuKind kind = GpuKind::Other;
    std::uint64_t freeBytes = 0;
};

struct ModelFootprint
{
    std::uint64_t wholeBytes = 0;          // on the device in one piece, or not at all
    std::vector<std::uint64_t> layerBytes; // in llama.cpp's offload order; empty: cannot be split
};

struct DevicePlan
{
    int candidate = -1; // index into the candidates; -1: the CPU
    int layers = 0;     // layers on the device
    QString reason;     // why, as the log line says it
};

// The choice among `candidates` for `footprint`; pure. `allowSoftware` lets a software device
// be chosen like a GPU.
DevicePlan planModelDevice(const QList<GpuCandidate>& candidates, const ModelFootprint& footprint,
                           bool allowSoftware);

enum class DevicePreference {
    Automatic, // a GPU with room, otherwise the CPU
    CpuOnly,
};

struct ModelDevice
{
    ggml_backend_device* device = nullptr; // null: the CPU
    QString name = QStringLiteral("CPU");  // the GPU's name, or "CPU"
    int layers = 0;                        // layers on the GPU
    int totalLayers = 0;
    QString reason;
    bool onGpu() const { return device != nullptr; }
    // "Vulkan GPU AMD Radeon 780M, 37 of 37 layers: ..." or "CPU (zen4): ...".
    QString describe() const;
};

// The footprint of a GGUF text model with its KV cache; none when the file cannot be read.
std::optional<ModelFootprint> ggufFootprint(const QString& path, int contextTokens = kPlannedContextTokens);

// The GPUs ggml's Vulkan back end lists, with their kind and free memory.
QList<GpuCandidate> gpuCandidates();

// Plans over gpuCandidates() and starts the device chosen; a device that does not start leaves
// the model on the CPU.
ModelDevice chooseModelDevice(const ModelFootprint& footprint,
                              DevicePreference preference = DevicePreference::Automatic);

// The place of the device among all GPUs ggml lists (whisper.cpp's gpu_device); 0 for the CPU.
int gpuOrdinal(const ModelDevice& device);

// The CPU after `gpu` could not take the model (`what` failed).
ModelDevice cpuAfter(const ModelDevice& gpu, const QString& what);

// "[<component>] <file name> on <device.describe()>".
void logModelDevice(QStringView component, const QString& modelPath, const ModelDevice& device);

} // namespace corvinta::compute
