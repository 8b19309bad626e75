/*
 * Callers also use the 0 to refuse a format.
 */
#include "common/pixel_writer.h"

int ScreenFormBytes(PixelFormatType format) {
  switch (format) {
    case PF_RGB555:
    case PF_RGB565:
      return 2;
    case PF_RGB24:
      return 3;
    default:
      return 0;
  }
}
