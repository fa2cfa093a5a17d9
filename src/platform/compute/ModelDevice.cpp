/*
 * Places a model on the CPU or a Vulkan GPU by comparing the bytes it needs with the memory free.
 * ggufFootprint() turns a file's metadata into bytes per layer, gpuCandidates() pairs ggml's
 * device list with kinds read through the Vulkan loader, and planModelDevice() picks among them
 * without touching a device. chooseModelDevice() runs the last two and maps the planned index back
 * to a ggml device, which works because both lists come from vulkanDevices() in the same order.
 * The kinds are read once per process, free memory afresh on each call.
 */
#include "ModelDevice.h"

#include "EngineBackends.h"
#include "Log.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <ggml-backend.h>
#include <gguf.h>
#include <memory>
#include <mutex>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan_core.h>

namespace corvinta::compute {

namespace {

const char* const kAllowSoftwareVariable = "CORVINTA_GPU_ALLOW_SOFTWARE";

// Rounds up, so 1,048,577 bytes read as 2 MiB and a need is not shown smaller than it is.
QString mebibytes(std::uint64_t bytes)
{
    return QStringLiteral("%1 MiB").arg((bytes + (1u << 20) - 1) >> 20);
}

// Virtual and Other are refused even when software devices are allowed, so a GPU whose kind could
// not be read stays unused.
bool eligible(const GpuCandidate& gpu, bool allowSoftware)
{
    return gpu.kind == GpuKind::Discrete || gpu.kind == GpuKind::Integrated ||
           (allowSoftware && gpu.kind == GpuKind::Software);
}

QString kindName(GpuKind kind)
{
    switch (kind) {
    case GpuKind::Software:
        return QStringLiteral("a software device");
    case GpuKind::Virtual:
        return QStringLiteral("a virtual GPU");
    default:
        return QStringLiteral("no GPU of a known kind");
    }
}

// The kind of each Vulkan device by name, read through the system's Vulkan loader (ggml does not
// pass it on). Empty when there is no loader or no instance.
QHash<QString, GpuKind> vulkanDeviceKinds()
{
    QHash<QString, GpuKind> kinds;
    // Opened at run time, so a machine without the library just yields an empty table;
    // gpuCandidates() then labels its devices Other, which planModelDevice() refuses.
    void* loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!loader)
        return kinds;
    auto getProc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(loader, "vkGetInstanceProcAddr"));
    auto create =
        getProc ? reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance")) : nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "corvinta";
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    if (create && create(&info, nullptr, &instance) == VK_SUCCESS) {
        auto enumerate =
            reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(instance, "vkEnumeratePhysicalDevices"));
        auto properties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
            getProc(instance, "vkGetPhysicalDeviceProperties"));
        auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"));
        uint32_t count = 0;
        // The first call gives the count and the second fills the array. Should the device list
        // grow in between, the second returns VK_INCOMPLETE, which is not VK_SUCCESS, and no kind
        // is recorded.
        if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS) {
            std::vector<VkPhysicalDevice> devices(count);
            if (enumerate(instance, &count, devices.data()) == VK_SUCCESS) {
                for (uint32_t i = 0; i < count; ++i) {
                    VkPhysicalDeviceProperties p{};
                    properties(devices[i], &p);
                    GpuKind kind = GpuKind::Other;
                    if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)
                        kind = GpuKind::Discrete;
                    else if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU)
                        kind = GpuKind::Integrated;
                    else if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU)
                        kind = GpuKind::Virtual;
                    else if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
                        kind = GpuKind::Software;
                    // Keyed by name, so two cards with the same name share one entry and the later
                    // one's kind stands. The name is copied, which lets the table outlive the
                    // instance and the loader.
                    kinds.insert(QString::fromUtf8(p.deviceName), kind);
                }
            }
        }
        if (destroy)
            destroy(instance, nullptr);
    }
    dlclose(loader);
    return kinds;
}

// The static is filled on the first call, once even when threads race for it; a device that
// appears later stays unknown until the process restarts.
const QHash<QString, GpuKind>& deviceKinds()
{
    static const QHash<QString, GpuKind> kinds = vulkanDeviceKinds();
    return kinds;
}

// Keeps ggml's own order, on which chooseModelDevice() relies to map a candidate's index back to a
// device. The back end's name is compared as well, since another back end may list GPUs too.
std::vector<ggml_backend_dev_t> vulkanDevices()
{
    std::vector<ggml_backend_dev_t> devices;
    for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t dev = ggml_backend_dev_get(i);
        const enum ggml_backend_dev_type type = ggml_backend_dev_type(dev);
        if ((type == GGML_BACKEND_DEVICE_TYPE_GPU || type == GGML_BACKEND_DEVICE_TYPE_IGPU) &&
            std::strcmp(ggml_backend_reg_name(ggml_backend_dev_backend_reg(dev)), "Vulkan") == 0)
            devices.push_back(dev);
    }
    return devices;
}

struct GgufDeleter
{
    void operator()(gguf_context* context) const { gguf_free(context); }
};

// An unsigned count under `key`; for a per-layer array, its largest element. A key of another
// type (a string, a float, an array of strings) gives the fallback: gguf asserts, and so ends
// the process, when a value is read as a type it does not hold.
std::uint64_t countKey(const gguf_context* gguf, const std::string& key, std::uint64_t fallback)
{
    const int64_t id = gguf_find_key(gguf, key.c_str());
    if (id < 0)
        return fallback;
    auto isCount = [](gguf_type type) {
        return type == GGUF_TYPE_UINT32 || type == GGUF_TYPE_INT32 || type == GGUF_TYPE_UINT64 ||
               type == GGUF_TYPE_INT64;
    };
    auto scalar = [](gguf_type type, const void* data) -> std::uint64_t {
        switch (type) {
        case GGUF_TYPE_UINT32:
            return *static_cast<const uint32_t*>(data);
        case GGUF_TYPE_INT32:
            // A negative count becomes 0; converted as it stands, -1 would turn into
            // 18446744073709551615.
            return std::uint64_t(std::max<int32_t>(0, *static_cast<const int32_t*>(data)));
        case GGUF_TYPE_UINT64:
            return *static_cast<const uint64_t*>(data);
        case GGUF_TYPE_INT64:
            return std::uint64_t(std::max<int64_t>(0, *static_cast<const int64_t*>(data)));
        default:
            return 0;
        }
    };
    const gguf_type type = gguf_get_kv_type(gguf, id);
    if (type != GGUF_TYPE_ARRAY)
        return isCount(type) ? scalar(type, gguf_get_val_data(gguf, id)) : fallback;
    const gguf_type element = gguf_get_arr_type(gguf, id);
    if (!isCount(element))
        return fallback;
    // The array is read as raw bytes, so the step follows the element type. An array of 8, 8 and 4
    // gives 8; an empty one gives 0, not the fallback.
    const size_t size = element == GGUF_TYPE_UINT64 || element == GGUF_TYPE_INT64 ? 8 : 4;
    const auto* data = static_cast<const char*>(gguf_get_arr_data(gguf, id));
    std::uint64_t largest = 0;
    for (size_t i = 0; i < gguf_get_arr_n(gguf, id); ++i)
        largest = std::max(largest, scalar(element, data + i * size));
    return largest;
}

} // namespace

// Walks the candidates once and keeps the best so far. With 4096 MiB free the room is 3584 MiB;
// with a whole part of 0 and layers of 500, 1000, 1000, 1000 and 1000 MiB, the sum reaches 3500
// after four layers and the fifth would pass the room, so the plan is four of five.
DevicePlan planModelDevice(const QList<GpuCandidate>& candidates, const ModelFootprint& footprint,
                           bool allowSoftware)
{
    DevicePlan plan;
    if (candidates.isEmpty()) {
        plan.reason = QStringLiteral("no Vulkan GPU found");
        return plan;
    }
    const int totalLayers = int(footprint.layerBytes.size());
    int best = -1;
    int bestLayers = -1;
    // The reason given when no device is taken. A refusal by kind is kept only while nothing else
    // is recorded, but a lack of memory overwrites it, so the log prefers to name an eligible GPU
    // that was too small.
    QString refused;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const GpuCandidate& gpu = candidates[i];
        if (!eligible(gpu, allowSoftware)) {
            if (refused.isEmpty())
                refused = QStringLiteral("the Vulkan device %1 is %2").arg(gpu.name, kindName(gpu.kind));
            continue;
        }
        // The comparison comes first because the subtraction is unsigned: 256 MiB free would
        // otherwise wrap to an enormous room instead of giving 0.
        const std::uint64_t room =
            gpu.freeBytes > kComputeHeadroomBytes ? gpu.freeBytes - kComputeHeadroomBytes : 0;
        std::uint64_t used = footprint.wholeBytes;
        int layers = 0;
        if (used <= room) {
            // Stops at the first layer that does not fit, even if a later one is smaller, because
            // layers are offloaded as a run from the front of this order and not as a free
            // selection.
            for (const std::uint64_t bytes : footprint.layerBytes) {
                if (used + bytes > room)
                    break;
                used += bytes;
                ++layers;
            }
        }
        // A device that holds the whole part but not one layer of a layered model is refused here;
        // otherwise it could be picked with 0 layers.
        const bool fits = used <= room && (totalLayers == 0 || layers > 0);
        if (!fits) {
            const std::uint64_t needed =
                footprint.wholeBytes + (totalLayers > 0 ? footprint.layerBytes.front() : 0);
            refused = QStringLiteral("the Vulkan GPU %1 has %2 free, the model needs %3 %4")
                          .arg(gpu.name, mebibytes(gpu.freeBytes), mebibytes(needed + kComputeHeadroomBytes),
                               totalLayers > 0 ? QStringLiteral("for one layer") : QStringLiteral("in all"));
            continue;
        }
        // For the first device that fits, layers is at least 0 and bestLayers is -1, so the left
        // side is true and candidates[-1] is not read. On a tie between equal kinds the earlier
        // candidate stays.
        const bool better = layers > bestLayers || (layers == bestLayers && gpu.kind == GpuKind::Discrete &&
                                                    candidates[best].kind != GpuKind::Discrete);
        if (better) {
            best = int(i);
            bestLayers = layers;
        }
    }
    if (best < 0) {
        plan.reason = refused;
        return plan;
    }
    plan.candidate = best;
    plan.layers = bestLayers;
    const GpuCandidate& gpu = candidates[best];
    plan.reason = bestLayers == totalLayers
                      ? QStringLiteral("the model fits in its %1 free").arg(mebibytes(gpu.freeBytes))
                      : QStringLiteral("%1 free holds %2 of the model's %3 layers")
                            .arg(mebibytes(gpu.freeBytes))
                            .arg(bestLayers)
                            .arg(totalLayers);
    if (gpu.kind == GpuKind::Software)
        plan.reason +=
            QStringLiteral(" (a software device, allowed by %1)").arg(QLatin1String(kAllowSoftwareVariable));
    return plan;
}

QString ModelDevice::describe() const
{
    if (!onGpu())
        return QStringLiteral("CPU (%1): %2").arg(loadedCpuVariant(), reason);
    if (totalLayers > 0)
        return QStringLiteral("Vulkan GPU %1, %2 of %3 layers: %4")
            .arg(name)
            .arg(layers)
            .arg(totalLayers)
            .arg(reason);
    return QStringLiteral("Vulkan GPU %1: %2").arg(name, reason);
}

std::optional<ModelFootprint> ggufFootprint(const QString& path, int contextTokens)
{
    // With no_alloc set and no ggml context asked for, the metadata and the tensor list are read
    // but no weights are loaded.
    gguf_init_params params{/*no_alloc=*/true, /*ctx=*/nullptr};
    std::unique_ptr<gguf_context, GgufDeleter> gguf(
        gguf_init_from_file(QFile::encodeName(path).constData(), params));
    if (!gguf)
        return std::nullopt;
    const int64_t archKey = gguf_find_key(gguf.get(), "general.architecture");
    if (archKey < 0 || gguf_get_kv_type(gguf.get(), archKey) != GGUF_TYPE_STRING)
        return std::nullopt;
    const std::string arch = gguf_get_val_str(gguf.get(), archKey);
    const std::uint64_t blocks = countKey(gguf.get(), arch + ".block_count", 0);
    const std::uint64_t embedding = countKey(gguf.get(), arch + ".embedding_length", 0);
    // The floor of 1 keeps the divisions below from dividing by zero when the file states 0 heads.
    const std::uint64_t heads =
        std::max<std::uint64_t>(1, countKey(gguf.get(), arch + ".attention.head_count", 1));
    const std::uint64_t kvHeads = countKey(gguf.get(), arch + ".attention.head_count_kv", heads);
    // With an embedding of 4096, 32 heads and 8 KV heads, key and value take 128 each; at 8192
    // tokens and 2 bytes per element that makes 8192 * 256 * 8 * 2 bytes, 32 MiB per block.
    const std::uint64_t keyLength = countKey(gguf.get(), arch + ".attention.key_length", embedding / heads);
    const std::uint64_t valueLength =
        countKey(gguf.get(), arch + ".attention.value_length", embedding / heads);
    // The count comes from the file and sizes the vector below, so the upper limit bounds that
    // allocation; a missing count arrives as 0 from countKey().
    if (blocks == 0 || blocks > 4096)
        return std::nullopt;

    // Per block: its weights and an F16 KV cache; the output layer is the output matrix (or
    // the token embeddings it is tied to) and the norm before it.
    std::vector<std::uint64_t> blockBytes(blocks, std::uint64_t(contextTokens) * (keyLength + valueLength) *
                                                      kvHeads * 2);
    std::uint64_t output = 0;
    std::uint64_t embeddings = 0;
    bool ownOutput = false;
    for (int64_t t = 0; t < gguf_get_n_tensors(gguf.get()); ++t) {
        const char* name = gguf_get_tensor_name(gguf.get(), t);
        const std::uint64_t bytes = gguf_get_tensor_size(gguf.get(), t);
        unsigned block = 0;
        int consumed = 0;
        // %n does not count towards sscanf's result, so consumed tells whether the dot after the
        // number matched too: blk.12.attn_q.weight gives block 12 and consumed 7. The range check
        // keeps a stray block number from writing outside the vector.
        if (std::sscanf(name, "blk.%u.%n", &block, &consumed) == 1 && consumed > 0 && block < blocks)
            blockBytes[block] += bytes;
        else if (std::strncmp(name, "output", 6) == 0) {
            // The prefix also takes in output_norm.weight, so the norm is counted with the output
            // layer; only output.weight itself shows that the matrix is not shared with the
            // embeddings.
            output += bytes;
            ownOutput = ownOutput || std::strcmp(name, "output.weight") == 0;
        } else if (std::strcmp(name, "token_embd.weight") == 0)
            embeddings = bytes;
    }
    ModelFootprint footprint;
    // Without its own output matrix the model reuses the token embeddings, so their size is added
    // here. The blocks follow in reverse: for three blocks the order is output, 2, 1, 0.
    footprint.layerBytes.push_back(output + (ownOutput ? 0 : embeddings));
    footprint.layerBytes.insert(footprint.layerBytes.end(), blockBytes.rbegin(), blockBytes.rend());
    return footprint;
}

QList<GpuCandidate> gpuCandidates()
{
    QList<GpuCandidate> candidates;
    for (ggml_backend_dev_t dev : vulkanDevices()) {
        GpuCandidate gpu;
        gpu.name = QString::fromUtf8(ggml_backend_dev_description(dev));
        // Joined by name: the description ggml gives must equal Vulkan's device name, otherwise
        // the kind is Other and the device is refused.
        gpu.kind = deviceKinds().value(gpu.name, GpuKind::Other);
        size_t free = 0, total = 0;
        ggml_backend_dev_memory(dev, &free, &total);
        gpu.freeBytes = free;
        candidates.append(gpu);
    }
    return candidates;
}

ModelDevice chooseModelDevice(const ModelFootprint& footprint, DevicePreference preference)
{
    ModelDevice chosen;
    chosen.name = QStringLiteral("CPU");
    chosen.totalLayers = int(footprint.layerBytes.size());
    if (preference == DevicePreference::CpuOnly) {
        chosen.reason = QStringLiteral("the CPU was asked for");
        return chosen;
    }
    const std::vector<ggml_backend_dev_t> devices = vulkanDevices();
    const DevicePlan plan =
        planModelDevice(gpuCandidates(), footprint, qEnvironmentVariableIsSet(kAllowSoftwareVariable));
    // Set before the early return, so that a CPU result carries the reason no GPU was taken.
    chosen.reason = plan.reason;
    if (plan.candidate < 0 || size_t(plan.candidate) >= devices.size())
        return chosen;
    ggml_backend_dev_t dev = devices[size_t(plan.candidate)];
    const QString name = QString::fromUtf8(ggml_backend_dev_description(dev));
    // A device that cannot start leaves no model half on it.
    ggml_backend_t started = ggml_backend_dev_init(dev, nullptr);
    if (!started) {
        chosen.reason = QStringLiteral("the Vulkan GPU %1 did not start").arg(name);
        return chosen;
    }
    ggml_backend_free(started);
    chosen.device = dev;
    chosen.name = name;
    chosen.layers = plan.layers;
    return chosen;
}

// Counts the GPUs of all back ends, not just Vulkan's: with a CPU, another back end's GPU and then
// the Vulkan GPU in the list, the result is 1. A null device matches no entry and falls through to
// 0.
int gpuOrdinal(const ModelDevice& device)
{
    int ordinal = 0;
    for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t dev = ggml_backend_dev_get(i);
        if (dev == device.device)
            return ordinal;
        const enum ggml_backend_dev_type type = ggml_backend_dev_type(dev);
        if (type == GGML_BACKEND_DEVICE_TYPE_GPU || type == GGML_BACKEND_DEVICE_TYPE_IGPU)
            ++ordinal;
    }
    return 0;
}

ModelDevice cpuAfter(const ModelDevice& gpu, const QString& what)
{
    ModelDevice cpu;
    cpu.name = QStringLiteral("CPU");
    cpu.totalLayers = gpu.totalLayers;
    cpu.reason = QStringLiteral("%1 failed on the Vulkan GPU %2").arg(what, gpu.name);
    return cpu;
}

void logModelDevice(QStringView component, const QString& modelPath, const ModelDevice& device)
{
    logLine(component, QStringLiteral("%1 on %2").arg(QFileInfo(modelPath).fileName(), device.describe()));
}

} // namespace corvinta::compute
