/*
 * Fetches FFmpeg's text for an error code through a zeroed, fixed-size stack buffer.
 */
#include "FfmpegError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace corvinta {

QString ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace corvinta
