/*
 * Keeps one sheet of frames as a bitmap handle and paints them in turn into a window it is given.
 * The constructor obtains the handle, DrawFrame derives the cell from the counter, and
 * DrawNextFrame moves the counter on even if nothing was drawn. A failed load is recorded only as
 * a null handle.
 */
#include "display/preview_picture.h"

#include "os/display.h"
#include "os/resources.h"
#include "sprites/dib.h"

CPreviewPicture::CPreviewPicture(HWND newWindow, HINSTANCE instance, uint32_t resource, uint16_t newFrameWidth,
                                 uint16_t newFrameHeight, uint16_t newColumns, uint16_t newRows)
    : window(newWindow), frameWidth(newFrameWidth), frameHeight(newFrameHeight), columns(newColumns), rows(newRows) {
  bitmap = os::Windows().loadBitmap(instance, resource);
  if (bitmap != nullptr) return;
  // Second attempt when the system gives no handle: the resource is decoded here and a bitmap
  // built from its pixels and palette.
  os::ResourceBytes bytes;
  DibImage image;
  if (!os::FindModuleResource(instance, os::ResourceType::Bitmap, resource, &bytes)) return;
  if (ReadDib8(bytes.data, bytes.size, &image) != kDibOk) return;
  bitmap = os::Windows().createBitmap(image.width, image.height, image.bits, image.stride, image.palette);
}

CPreviewPicture::~CPreviewPicture() {
  if (bitmap != nullptr) os::Windows().deleteBitmap(bitmap);
  bitmap = nullptr;
}

void CPreviewPicture::DrawFrame() {
  if (bitmap == nullptr) return;
  const uint32_t count = static_cast<uint32_t>(columns) * rows;
  if (count == 0) return;  // no frame to show
  const os::WindowBackend& windows = os::Windows();
  os::WindowRectangle rect{};
  if (!windows.getWindowRect(window, &rect)) return;
  // With 4 columns, 2 rows and counter 13, k is 5: column 1, row 1.
  const uint32_t k = counter % count;
  const uint16_t sourceX = static_cast<uint16_t>((k % columns) * frameWidth);
  const uint16_t sourceY = static_cast<uint16_t>((k / columns) * frameHeight);
  windows.stretchBitmap(window, bitmap, sourceX, sourceY, frameWidth, frameHeight, 0, 0, rect.right - rect.left + 1,
                        rect.bottom - rect.top + 1);
}

void CPreviewPicture::DrawNextFrame() {
  DrawFrame();
  ++counter;
}
