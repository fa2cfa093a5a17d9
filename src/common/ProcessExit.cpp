/*
 * Ends the process with _exit, which runs no static destructors and flushes no stdio buffers,
 * hence the fflush before it.
 */
#include "ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace corvinta {

void exitSkippingStaticTeardown(int status)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    std::exit(status);
#else
    std::fflush(nullptr);
    ::_exit(status);
#endif
}

} // namespace corvinta
