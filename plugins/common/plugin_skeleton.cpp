#include "common/plugin_skeleton.h"

#include "common/frame_pool.h"
#include "common/pixel_writer.h"

int32_t CheckOutputFormat(const VideoFormatBlock* format) {
  if (format == nullptr || ScreenFormBytes(static_cast<PixelFormatType>(format->outputFormat)) == 0)
    return kVideoErrorFormat;
  if (format->outputWidth <= 0 || format->outputHeight <= 0 || format->outputWidth > kMaxPluginFrameSide ||
      format->outputHeight > kMaxPluginFrameSide)
    return kVideoErrorSize;
  return kVideoOk;
}
