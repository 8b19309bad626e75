#include "app/saver_app.h"

#include <new>

#include "display/preview_picture.h"
#include "platform/localization.h"

CSaverApp::CSaverApp() {
  try {
    settings.Load();
  } catch (...) {
  }
}

int CSaverApp::BuildScene(CScene* scene) {
  (void)scene;
  // The saver's scene (display, video source, vision, bouncing object) is
  // assembled here once its elements exist; until then no run can start.
  return 0;
}

int CSaverApp::GetConfigDialogID() { return ::GetConfigDialogID(KaleidoRicochet); }

int CSaverApp::DoConfigureDialog() {
  // The configure dialog joins with the dialogs service's modal dialogs;
  // until then nothing is changed or saved.
  return 0;
}

void CSaverApp::PreviewInit(HWND window) {
  // One preview picture: an earlier one (and its bitmap) goes first.
  delete preview;
  preview = new (std::nothrow) CPreviewPicture(window, instance, 111, 153, 114, 4, 1);
}
