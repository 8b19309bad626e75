// The English texts of the pack's localization library. Messages fit the
// 256-byte buffers their callers pass; warnings fit 1024.
#include "texts.h"

namespace {

struct Text {
  unsigned int id;
  const char* text;
};

constexpr Text kTexts[] = {
    // The title of every error log entry.
    {4, "Ricochet screen saver error:"},

    // Video device results 1 to 9 (texts 5 to 13).
    {5,
     "The camera could not be opened; another program may be using it. Close every program that uses the "
     "camera, then start the screen saver again."},
    {6,
     "The camera's driver could not be started. Unplug the camera and plug it in again, or reinstall its "
     "driver, then start the screen saver again."},
    {7,
     "The camera does not offer the picture format chosen in Video Setup. Open Video Setup from the screen "
     "saver's settings and choose the camera again."},
    {8,
     "The camera does not offer the picture size chosen in Video Setup. Open Video Setup from the screen "
     "saver's settings and choose a size the camera supports."},
    {9,
     "The camera could not start sending pictures. Check its cable and connection, then start the screen "
     "saver again."},
    {10,
     "There was not enough memory for the camera's pictures. Close some programs, then start the screen "
     "saver again."},
    {11,
     "The camera stopped sending pictures. Check that it is still connected, then start the screen saver "
     "again."},
    {12,
     "The camera's pictures could not be prepared for the screen. Open Video Setup from the screen saver's "
     "settings and choose another picture format."},
    {13,
     "The camera's driver reported an unexpected error. Restart the computer; if the error comes back, "
     "reinstall the camera's driver."},

    // The help popup menu of the dialogs.
    {18, "What's This?"},

    // Video device results 12, 14, 13 and 11 (texts 19 to 22).
    {19,
     "A video device plug-in of Halvard Kaleido does not match this screen saver. Reinstall Halvard Kaleido, "
     "then start the screen saver again."},
    {20,
     "The camera's settings could not be read. Open Video Setup from the screen saver's settings, choose "
     "the camera and press OK."},
    {21,
     "The camera was disconnected while the screen saver was running. Connect it again, then start the "
     "screen saver again."},
    {22,
     "The camera could not deliver pictures at the rate the screen saver needs. Close other programs that "
     "use the camera, or choose another camera in Video Setup."},

    // The objects of the object table.
    {24, "Globe"},
    {29, "Toy Block"},
    {38, "Chair"},
    {40, "Crescent Moon"},
    {41, "Alarm Clock"},
    {42, "Car"},
    {43, "Head"},
    {45, "Iron"},
    {47, "Beach Ball"},

    // Video device result 10, and no camera nor stand-in device at all.
    {27,
     "No camera was found, and the stand-in video device could not be started either. Connect a camera, "
     "or reinstall Halvard Kaleido."},

    // The video setup warnings and their caption.
    {30, "Video Setup"},
    {32,
     "No camera could be opened. Connect a camera, or choose another one in the list, then press OK again. "
     "Press Cancel to keep the camera you had chosen before."},
    {33,
     "The camera sends its pictures in a format Ricochet cannot use. Press Video Format and choose an "
     "uncompressed RGB format, or YV12, I420 or IYUV, then press OK again."},
    {34,
     "The camera's picture size cannot be used. Press Video Format and choose 320 x 240, 160 x 120, "
     "80 x 60, 352 x 288, 176 x 144 or 88 x 72, then press OK again."},

    // The camera resolution in the settings is not one the screen saver takes.
    {36,
     "The picture size stored for the camera cannot be used. Open Video Setup from the screen saver's "
     "settings and choose 320 x 240, 160 x 120, 80 x 60, 352 x 288, 176 x 144 or 88 x 72."},

    // The full-screen display.
    {48,
     "The screen could not be switched to a display mode the screen saver can use (640 x 480 or more, with "
     "16 or 24 bits per pixel). Update the display driver or check the display settings."},
    {49,
     "The screen is set to 16 colours, which the screen saver cannot use. Set the display to 16-bit colour "
     "or more in the display settings, then start the screen saver again."},
};

}  // namespace

const char* FindText(unsigned int id) {
  for (const Text& t : kTexts) {
    if (t.id == id) return t.text;
  }
  return nullptr;
}
