/*
 * Creates one shared thread pool when it is first asked for.
 */
#include "PoolJob.h"

namespace corvinta {

namespace {
Q_GLOBAL_STATIC(QThreadPool, g_engineJobPool)
} // namespace

QThreadPool* engineJobPool()
{
    return g_engineJobPool();
}

} // namespace corvinta
