// The application object: what lives for as long as the module is loaded
// (the host's handles, the time-to-exit flag, the video settings, the
// frame-rate measurement, the sprites, during a run the scene), behind every
// exported entry point. CApp does what every saver of the pack shares; the
// concrete saver's class builds its scene and runs its dialogs.
#pragma once

#include <cstdint>
#include <memory>

#include "os/types.h"
#include "pipeline/scene.h"
#include "run/benchmark.h"
#include "sprites/animated_sprite.h"
#include "sprites/sprite.h"
#include "video/video_settings.h"

class CPreviewPicture;

class CApp {
 public:
  static constexpr unsigned kCommandLineSize = 128;

  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  // The one application of this module, set while it is constructed; null
  // before and after.
  static CApp* GetApplication();

  // Slot 0. Creates the saver's elements, adds them to the scene and links
  // them; 1 on success. On 0 the caller deletes what was added. Must be
  // replaced. Called by Initialize.
  virtual int BuildScene(CScene* scene) = 0;
  // Slot 1. The template id of the saver's configure dialog. Must be replaced.
  virtual int GetConfigDialogID() = 0;
  // Slot 2. Runs the configure dialog on the saver's settings and saves
  // them when it is accepted; non-zero then. Must be replaced.
  virtual int DoConfigureDialog() = 0;
  // Slot 3. Creates the preview picture for the host's preview window.
  // Must be replaced.
  virtual void PreviewInit(HWND window) = 0;

  // A run: a new scene, BuildScene, then every element started in list
  // order. 1 when the scene runs; 0 when anything failed, with the scene
  // torn down (a scene still running from an earlier Initialize is ended
  // first). The reason of a failure stays as the pending error.
  int Initialize();
  // Stops, closes and deletes every element and the scene; nothing without a scene.
  void Terminate();
  // The end messages (localization bitmap 123, 1 x 15) are loaded only
  // around the scene's starts and stops, where the display may show one.
  // One scheduler pass over the scene: 1 after a complete pass, 0 when a
  // processor fault ended it (the crash report is in the error log) or when
  // no scene runs.
  int MainLoop();
  // Draws the next frame of the preview picture, when there is one.
  void Preview();
  // Runs the video setup dialog on videoSettings and saves them when it is
  // accepted. Always 1. The window is not used.
  int DoVideoSetupDialog(HWND window);
  // Makes sure videoSettings hold a camera format and size: 1 when they do.
  int InitVideoSettings();
  // Logs and shows the pending error, if any, and clears it.
  void ReportError();

  // At most 127 characters of the host's command line, always terminated.
  void SaveCommandLine(const char* text);

  HINSTANCE instance;                  // this module, from the host (AppSetInstance)
  HINSTANCE previousInstance;          // kept only
  char commandLine[kCommandLineSize];  // kept only
  int32_t showCommand;                 // kept only
  int32_t timeToExit;                  // the time-to-exit flag; 0 at load
  std::unique_ptr<CScene> scene;       // null outside a run
  VideoSettings videoSettings;
  std::unique_ptr<CPreviewPicture> preview;  // null until AppPreviewInit
  CBenchmark benchmark;
  CSprite bottomLogo;
  CAnimatedSprite cornerAnimation;
  CSprite startTitle;
  CSprite startAnimation;
  CSprite startFooter;
  CSprite endMessages;
  CAnimatedSprite videoNotice;

 protected:
  // Loads the video settings and reads the benchmark kind from the
  // environment; binds the time-to-exit flag and becomes the application.
  CApp();
  ~CApp();

 private:
  void DeleteScene();
  // Loads endMessages, unless the host skips the end message.
  void LoadEndMessages();
};
