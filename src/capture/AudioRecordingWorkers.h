#pragma once
// The recorder's off-thread jobs: each is counted while it runs, so the destructor can wait for
// the last one (see waitForWorkers()).
#include "AudioRecordingService.h"

#include <QtConcurrent/QtConcurrentRun>
#include <mutex>

namespace corvinta {

template <typename Work> auto AudioRecordingService::runOffThread(Work work)
{
    {
        std::lock_guard lock(m_workersMutex);
        ++m_workers;
    }
    return QtConcurrent::run([this, work = std::move(work)]() mutable {
        struct Ended
        {
            AudioRecordingService* service;
            ~Ended()
            {
                std::lock_guard lock(service->m_workersMutex);
                --service->m_workers;
                service->m_workersDone.notify_all();
            }
        } ended{this};
        return work();
    });
}

} // namespace corvinta
