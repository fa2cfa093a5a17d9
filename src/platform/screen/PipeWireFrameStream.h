#pragma once
// Pictures of one PipeWire video node (a desktop's screen-cast stream), kept as the latest frame.
//
//   auto stream = PipeWireFrameStream::open(pipeWireFd, nodeId);     // from the desktop portal
//   std::optional<QImage> shot = stream->capture(QSize(1440, 900));  // any thread
//
// The stream offers only CPU-readable buffers (memfd or plain memory) in the 32-bit RGB formats
// the desktops send (BGRx, BGRA, RGBx, RGBA); each frame is copied into the latest picture as it
// arrives. capture() scales that picture into the requested size like the X11 capture does
// (aspect kept, black bars). The stream ends, once, when the node goes away, the connection
// to PipeWire breaks, the stream fails or close() is called; after that capture() gives none.
//
// Threads: the object lives on the thread that made it (the main thread); its signals are
// emitted there. PipeWire calls back on its own thread ("corvinta-pipewire"), which only copies
// frames and posts to the owning thread; nothing there waits for that thread. capture(),
// frameCount() and hasEnded() may be called from any thread (the picture is guarded by a mutex,
// held for one copy). close() and the destructor take PipeWire's thread-loop lock and stop its
// thread; a callback never runs after they return.
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace corvinta {

class PipeWireFrameStream : public QObject
{
    Q_OBJECT
public:
    // Connects to the PipeWire remote behind `fd` (its own duplicate is taken; the caller keeps
    // `fd`) and to node `nodeId` on it. `fd` < 0 connects to the user's own PipeWire daemon
    // (`remoteName`, empty for the default). Never null; a failed connection gives a stream
    // that has already ended, with the reason in endReason().
    static std::shared_ptr<PipeWireFrameStream> open(int fd, quint32 nodeId, const QString& remoteName = {});
    ~PipeWireFrameStream() override;

    quint32 nodeId() const { return m_nodeId; }
    // The latest frame scaled into `size` (RGB32); none before the first frame and once ended.
    std::optional<QImage> capture(QSize size) const;
    // The latest frame as it came (RGB32); none before the first frame and once ended.
    std::optional<QImage> latestFrame() const;
    // Frames received so far.
    quint64 frameCount() const { return m_frames.load(); }
    bool hasEnded() const { return m_ended.load(); }
    QString endReason() const;
    // Disconnects; emits ended() once (on the owning thread, queued) unless it had ended.
    void close();

Q_SIGNALS:
    // A frame arrived (queued from PipeWire's thread; several frames may share one signal).
    void frameReceived();
    // The stream is over: the desktop or the user stopped it, PipeWire went away, or close().
    void ended();

private:
    struct Loop;
    PipeWireFrameStream();
    void markEnded(const QString& reason);
    void storeFrame(QImage frame);

    std::unique_ptr<Loop> m_loop;
    quint32 m_nodeId = 0;
    mutable QMutex m_mutex; // guards m_latest and m_endReason
    QImage m_latest;
    QString m_endReason;
    std::atomic<quint64> m_frames{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_framePosted{false};
};

} // namespace corvinta
