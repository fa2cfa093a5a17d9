#pragma once
// FFmpeg's sentence for one of its error codes (a negative AVERROR value).
//   if (rc < 0) return fail(ffmpegErrorText(rc));
#include <QString>

namespace corvinta {

QString ffmpegErrorText(int code);

} // namespace corvinta
