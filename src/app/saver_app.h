// Ricochet's application: the object sprite, the title, the frame-rate
// glyphs and the saver's settings, and the four operations every saver
// brings (its scene, its configure dialog, its preview).
#pragma once

#include "app/app.h"
#include "saver/saver_settings.h"

class CSaverApp : public CApp {
 public:
  // Loads the settings from the registry after the application's part.
  CSaverApp();
  ~CSaverApp() = default;

  int BuildScene(CScene* scene) override;
  // The localization library's template id for this saver (KaleidoRicochet).
  int GetConfigDialogID() override;
  int DoConfigureDialog() override;
  void PreviewInit(HWND window) override;

  CSprite objectSprite;  // the flying object's sheet
  CSprite titleSprite;   // the title at the top of the screen
  CSprite rateGlyphs;    // the digits of the frame-rate text
  CSaverSettings settings;
};
