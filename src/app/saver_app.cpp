#include "app/saver_app.h"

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
  (void)window;
  // Creates the preview picture (this module's bitmap 111, frames of
  // 153 x 114, 4 x 1) once the preview picture exists.
}
