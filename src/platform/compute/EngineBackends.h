#pragma once
// ggml's back ends for llama.cpp and whisper.cpp, loaded once per process, and a pool of
// compute threads that stays alive between graphs.
//
//   compute::loadEngineBackends();                 // before the first model loads
//   compute::EngineThreadPool pool(compute::engineThreadCount());
//   llama_attach_threadpool(context, pool.get(), pool.get());
//
// The CPU back end is built in several variants (x86-64 baseline, SSE4.2, AVX2, AVX2 with
// AVX-VNNI, AVX-512, AVX-512 with VBMI/VNNI, and with BF16; see cmake/Engines.cmake), each a
// shared library beside libggml. At the first call every variant scores this processor and the
// best one is registered; a processor without AVX2 still gets the baseline. Only that folder is
// searched, never the working directory. The variant with AMX tile kernels is not shipped: its
// quantised matrix multiplication is known to crash on some AMX processors (Q4_K weights), and
// no AMX processor is at hand to prove a fix; an AMX processor runs the AVX-512 BF16 variant.
// Beside them lies ggml's Vulkan back end, loaded after the CPU variant when the system has a
// Vulkan loader; which model runs on which of its devices is ModelDevice.h's choice.
//
// Thread rules: loadEngineBackends() is safe from any thread and loads once; the first call
// decides the variant. An EngineThreadPool belongs to one context at a time: two graphs must
// never run on one pool at once.
#include <QString>
#include <memory>

struct ggml_threadpool;

namespace corvinta::compute {

// Loads and registers the back ends once; `cpuVariant` ("haswell", "zen4", ...) forces one CPU
// variant instead of the best (benchmarks compare variants). Returns false when no CPU back end
// could be loaded; the reason is logged.
bool loadEngineBackends(const QString& cpuVariant = {});

// The CPU variant in use ("zen4", ...), "built-in" when ggml was linked statically, or empty
// before loadEngineBackends().
QString loadedCpuVariant();

// Where the back-end libraries are looked for: the folder of the loaded libggml.
QString engineBackendDirectory();

class EngineThreadPool
{
public:
    explicit EngineThreadPool(int threads);
    ~EngineThreadPool();
    EngineThreadPool(const EngineThreadPool&) = delete;
    EngineThreadPool& operator=(const EngineThreadPool&) = delete;

    ggml_threadpool* get() const { return m_pool; }
    int threads() const { return m_threads; }

private:
    int m_threads = 1;
    ggml_threadpool* m_pool = nullptr;
    void (*m_free)(ggml_threadpool*) = nullptr;
};

} // namespace corvinta::compute
