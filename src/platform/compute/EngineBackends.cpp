/*
 * Picks one CPU back end by asking each candidate library for its score, registers it with ggml,
 * then adds the Vulkan back end if its library is present. The variant name doubles as the mark
 * that loading is done, so later calls return early under the same lock. EngineThreadPool triggers
 * the load itself and then fetches the pool functions from the registered CPU back end by name. In
 * a build without loadable back ends the selection is skipped and only the name is set.
 */
#include "EngineBackends.h"

#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <ggml-backend.h>
#include <ggml-cpu.h>
#include <ggml.h>
#include <mutex>

namespace corvinta::compute {

namespace {

std::mutex g_loadLock;
QString g_variant; // guarded by g_loadLock

const QLatin1String kCpuPrefix("libggml-cpu-");

#ifdef GGML_BACKEND_DL
// The score a variant gives this processor; 0 when it cannot run here.
int variantScore(const QString& file)
{
    // Opened only to ask for the score and closed again below; ggml_backend_load() opens the
    // chosen file anew. RTLD_LOCAL keeps the symbols of the variants, which share names, from
    // resolving against each other.
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return 0;
    using ScoreFunction = int (*)();
    int score = 0;
    if (auto score_fn = reinterpret_cast<ScoreFunction>(dlsym(handle, "ggml_backend_score")))
        score = score_fn();
    dlclose(handle);
    return score;
}

// "libggml-cpu-zen4.so" gives "zen4".
QString variantName(const QString& file)
{
    QString name = QFileInfo(file).fileName().mid(kCpuPrefix.size());
    return name.left(name.indexOf(u'.'));
}
#endif

} // namespace

QString engineBackendDirectory()
{
    Dl_info info{};
    // Asks the dynamic linker which file holds a known ggml function, so the result follows the
    // library actually loaded. canonicalPath() resolves symbolic links on the way.
    if (dladdr(reinterpret_cast<void*>(&ggml_backend_load), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
}

bool loadEngineBackends(const QString& cpuVariant)
{
    std::lock_guard lock(g_loadLock);
    // The name is set only after a CPU back end is registered, so a failed call leaves it empty
    // and the next call tries again.
    if (!g_variant.isEmpty())
        return true;
#ifdef GGML_BACKEND_DL
    const QString dir = engineBackendDirectory();
    QString chosen;
    if (!cpuVariant.isEmpty()) {
        chosen = dir + u'/' + kCpuPrefix + cpuVariant + QStringLiteral(".so");
        if (variantScore(chosen) == 0) {
            logLine(u"Engines", QStringLiteral("The CPU variant %1 cannot run here").arg(cpuVariant));
            return false;
        }
    } else {
        int best = 0;
        const QStringList files =
            QDir(dir).entryList(QStringList{kCpuPrefix + QStringLiteral("*.so")}, QDir::Files);
        for (const QString& name : files) {
            const QString file = dir + u'/' + name;
            const int score = variantScore(file);
            // Starting from 0 with a strict comparison leaves out variants that can't run here; on
            // equal scores the first one listed stays.
            if (score > best) {
                best = score;
                chosen = file;
            }
        }
    }
    if (chosen.isEmpty() || !ggml_backend_load(QFile::encodeName(chosen).constData())) {
        logLine(u"Engines", QStringLiteral("No CPU back end could be loaded from %1").arg(dir));
        return false;
    }
    // Set before Vulkan is tried: a failure there is logged but doesn't change the result.
    g_variant = variantName(chosen);
    // The GPU back end, when this machine can load it (it needs the system's Vulkan loader).
    // Whether a model uses one of its devices is decided per model (ModelDevice.h).
    const QString vulkan = dir + QStringLiteral("/libggml-vulkan.so");
    if (QFileInfo::exists(vulkan)) {
        if (ggml_backend_reg_t reg = ggml_backend_load(QFile::encodeName(vulkan).constData())) {
            QStringList devices;
            for (size_t i = 0; i < ggml_backend_reg_dev_count(reg); ++i)
                devices << QString::fromUtf8(ggml_backend_dev_description(ggml_backend_reg_dev_get(reg, i)));
            logLine(u"Engines", QStringLiteral("Vulkan back end: %1")
                                    .arg(devices.isEmpty() ? QStringLiteral("no device")
                                                           : devices.join(QStringLiteral(", "))));
        } else {
            logLine(u"Engines", QStringLiteral("Vulkan back end not loaded: no Vulkan loader or instance"));
        }
    }
#else
    Q_UNUSED(cpuVariant);
    g_variant = QStringLiteral("built-in");
#endif
    logLine(u"Engines", QStringLiteral("CPU back end: %1").arg(g_variant));
    return true;
}

QString loadedCpuVariant()
{
    std::lock_guard lock(g_loadLock);
    return g_variant;
}

EngineThreadPool::EngineThreadPool(int threads) : m_threads(std::max(1, threads))
{
    loadEngineBackends();
    ggml_backend_dev_t cpu = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU);
    if (!cpu)
        return;
    ggml_backend_reg_t reg = ggml_backend_dev_backend_reg(cpu);
    // Looked up through the registry because a CPU back end loaded at run time isn't linked in;
    // decltype uses only the function's type and needs no symbol.
    auto create = reinterpret_cast<decltype(&ggml_threadpool_new)>(
        ggml_backend_reg_get_proc_address(reg, "ggml_threadpool_new"));
    m_free = reinterpret_cast<decltype(&ggml_threadpool_free)>(
        ggml_backend_reg_get_proc_address(reg, "ggml_threadpool_free"));
    // Both functions are required, since a pool that couldn't be freed must not be created. On
    // this path, and without a CPU device, get() returns null while threads() still reports the
    // count.
    if (!create || !m_free)
        return;
    ggml_threadpool_params params = ggml_threadpool_params_default(m_threads);
    m_pool = create(&params);
}

EngineThreadPool::~EngineThreadPool()
{
    if (m_pool && m_free)
        m_free(m_pool);
}

} // namespace corvinta::compute
