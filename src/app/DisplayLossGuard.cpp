/*
 * Hooks into Qt's process-wide message handler and turns a warning about a broken display
 * connection into one callback. The constructor publishes its callback through file-level state
 * that the handler reads, and the destructor puts the earlier handler back.
 */
#include "DisplayLossGuard.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace corvinta {

namespace {
QtMessageHandler g_previous = nullptr;
std::function<void()>* g_onLoss = nullptr;
std::atomic<bool> g_lost{false};

void watch(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previous)
        g_previous(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg || !g_onLoss ||
        !DisplayLossGuard::saysTheDisplayWentAway(message))
        return;
    // Only the main thread may end the application; it meets the loss itself (see the header).
    const QCoreApplication* app = QCoreApplication::instance();
    // The exchange is tested last, so a matching message from another thread does not use up the
    // single call.
    if (!app || QThread::currentThread() != app->thread() || g_lost.exchange(true))
        return;
    (*g_onLoss)();
}
} // namespace

DisplayLossGuard::DisplayLossGuard(std::function<void()> onLoss) : m_onLoss(std::move(onLoss))
{
    // Set before the handler goes in, so the first message already finds its callback.
    g_onLoss = &m_onLoss;
    g_previous = qInstallMessageHandler(watch);
}

DisplayLossGuard::~DisplayLossGuard()
{
    if (g_onLoss != &m_onLoss)
        return;
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_onLoss = nullptr;
}

bool DisplayLossGuard::saysTheDisplayWentAway(const QString& message)
{
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

} // namespace corvinta
