// Ricochet's application: the object sprite, the title, the frame-rate
// glyphs, the saver's settings and what the saver keeps from one scene to
// the next, and the four operations every saver brings (its scene, its
// configure dialog, its preview).
#pragma once

#include "app/app.h"
#include "saver/saver_settings.h"
#include "saver/saver_state.h"

class CFullscreen;
class CVideoSource;

class CSaverApp : public CApp {
 public:
  // Loads the settings from the registry after the application's part.
  CSaverApp();
  ~CSaverApp() = default;

  // The saver's scene: the display set up in its screen mode (the start
  // logo shown), the sprites placed, and the eight elements added in the
  // order display, noise vote, intensity, video source, motion, status
  // overlay, tracker, bouncing object, chained source -> intensity -> motion
  // -> overlay -> noise vote -> tracker -> bouncing object -> display.
  int BuildScene(CScene* scene) override;
  // The localization library's template id for this saver (KaleidoRicochet).
  int GetConfigDialogID() override;
  int DoConfigureDialog() override;
  void PreviewInit(HWND window) override;

  // The camera picture's size for a camera resolution: 320 x 240 for
  // 320 x 240, 160 x 120 and 80 x 60 (and for a camera not yet set up,
  // 0 x 0); 352 x 288 for 352 x 288, 176 x 144 and 88 x 72. Anything else
  // raises error 36 and gives 0.
  static int ChooseVideoSize(int32_t cameraWidth, int32_t cameraHeight, uint32_t* width, uint32_t* height);

  CSprite objectSprite;  // the flying object's sheet
  CSprite titleSprite;   // the title at the top of the screen
  CSprite rateGlyphs;    // the digits of the frame-rate text
  CSaverSettings settings;
  // Lives as long as the application, that is the module: the bouncing
  // object's clocks and speed range carry over between scenes.
  SaverState state;

 private:
  void LoadLogoSprites();  // the start logo's three sprites
  void UnloadLogoSprites();
  void PlaceCornerSprites(CFullscreen* display);
  void PlaceVideoNotice(CVideoSource* source, CFullscreen* display);
};
