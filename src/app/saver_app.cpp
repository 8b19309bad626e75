#include "app/saver_app.h"

#include <initializer_list>
#include <memory>
#include <new>

#include "diagnostics/pending_error.h"
#include "localization/localization.h"
#include "os/environment.h"
#include "display/fullscreen.h"
#include "display/preview_picture.h"
#include "saver/bouncing_object.h"
#include "saver/config_dialog.h"
#include "saver/status_overlay.h"
#include "video/video_source.h"
#include "vision/gray_converter.h"
#include "vision/hot_spot_tracker.h"
#include "vision/motion_detector.h"
#include "vision/noise_filter.h"

namespace {

// The screen mode asked for, the smallest the saver runs in.
constexpr uint32_t kScreenWidth = 640;
constexpr uint32_t kScreenHeight = 480;

// The bitmaps of this module and of the localization library.
constexpr uint32_t kRateGlyphs = 103;
constexpr uint32_t kTitle = 115, kCornerAnimation = 112, kBottomLogo = 140, kVideoNotice = 137;
constexpr uint32_t kStartTitle = 138, kStartAnimation = 139, kStartFooter = 125;

// The motion threshold is 80 - "Sensitivity"; a stored sensitivity of 80 or
// more (beyond what the dialog offers) gives 0, the most sensitive, instead
// of wrapping round to a threshold that no motion reaches.
uint8_t MotionThreshold(uint16_t sensitivity) { return sensitivity >= 80 ? 0 : static_cast<uint8_t>(80 - sensitivity); }

// Hands an element over to the scene, which owns it from then on; false,
// with the element left where it was, when the scene cannot take it.
bool HandOver(CScene* scene, std::unique_ptr<CElement>* element) {
  if (*element == nullptr || scene->Add(element->get()) == 0) return false;
  static_cast<void>(element->release());
  return true;
}

}  // namespace

CSaverApp::CSaverApp() {
  try {
    settings.Load();
  } catch (...) {
  }
  // What the host gave for this run in place of the stored settings.
  ApplySettingOverrides(&settings);
}

int CSaverApp::ChooseVideoSize(int32_t cameraWidth, int32_t cameraHeight, uint32_t* width, uint32_t* height) {
  // A camera never set up yet (0 x 0) runs the null device at the small size.
  if (cameraWidth == 0 && cameraHeight == 0) {
    *width = 320;
    *height = 240;
    return 1;
  }
  // The products in 64 bits: a stored size near 2^31 must not wrap round
  // into an accepted one.
  const int64_t w = cameraWidth, h = cameraHeight;
  for (int64_t k : {1, 2, 4}) {
    if (k * w == 320 && k * h == 240) {
      *width = 320;
      *height = 240;
      return 1;
    }
    if (k * w == 352 && k * h == 288) {
      *width = 352;
      *height = 288;
      return 1;
    }
  }
  CPendingError::Instance().Raise(CPendingError::kCameraResolution);
  return 0;
}

void CSaverApp::LoadLogoSprites() {
  // A host that skips the start logo needs none of its sheets.
  if (os::HasEnvironment("HVDoNotShowInitLogo")) return;
  HINSTANCE locale = GetLocaleDLLInstance();
  startTitle.Load(locale, kStartTitle, 1, 1);
  startAnimation.Load(locale, kStartAnimation, 4, 8);
  startFooter.Load(locale, kStartFooter, 1, 1);
}

void CSaverApp::UnloadLogoSprites() {
  startTitle.Unload();
  startAnimation.Unload();
  startFooter.Unload();
}

void CSaverApp::PlaceCornerSprites(CFullscreen* display) {
  HINSTANCE locale = GetLocaleDLLInstance();
  uint32_t screenWidth, screenHeight;
  display->GetScreenSize(&screenWidth, &screenHeight);

  cornerAnimation.Load(locale, kCornerAnimation, 4, 4);
  cornerAnimation.SetDuration(2000);
  cornerAnimation.SetStartDelay(120000);
  cornerAnimation.visible = 1;
  cornerAnimation.SetPositionAndFrame(static_cast<int32_t>(screenWidth - cornerAnimation.GetFrameWidth() - 10),
                                      static_cast<int32_t>(screenHeight - cornerAnimation.GetFrameHeight() - 20), 0);
  display->AddSpriteAtFront(&cornerAnimation);

  bottomLogo.Load(locale, kBottomLogo, 1, 1);
  bottomLogo.visible = 1;
  bottomLogo.SetPositionAndFrame(10, static_cast<int32_t>(screenHeight - bottomLogo.GetFrameHeight() - 20), 0);
  display->AddSpriteAtFront(&bottomLogo);
}

void CSaverApp::PlaceVideoNotice(CVideoSource* source, CFullscreen* display) {
  // The notice hides for good once the source runs without a camera.
  videoNotice.SetNoCameraFlag(source->GetNoCameraFlag());
  videoNotice.Load(GetLocaleDLLInstance(), kVideoNotice, 4, 4);
  videoNotice.SetStartDelay(2000);
  videoNotice.SetDuration(1000);
  videoNotice.visible = 1;
  const uint32_t x = static_cast<uint32_t>(display->GetVideoX()) + display->GetVideoWidth() / 2 -
                     videoNotice.GetFrameWidth() / 2;
  const uint32_t y = static_cast<uint32_t>(display->GetVideoY()) + display->GetVideoHeight() / 2 -
                     videoNotice.GetFrameHeight() / 2;
  videoNotice.SetPositionAndFrame(static_cast<int32_t>(x), static_cast<int32_t>(y), 0);
  display->AddSpriteAtFront(&videoNotice);
}

int CSaverApp::BuildScene(CScene* scene) {
  uint32_t videoWidth, videoHeight;
  if (!ChooseVideoSize(videoSettings.resolutionX, videoSettings.resolutionY, &videoWidth, &videoHeight)) return 0;

  // The display and the elements belong to this build until the scene
  // takes them: whatever the scene has not taken when the build fails goes
  // with its owner here, what it has taken with Initialize's clean-up.
  std::unique_ptr<CFullscreen> display(CFullscreen::Create(instance, kScreenWidth, kScreenHeight, videoWidth,
                                                           videoHeight, &benchmark, settings.sleepMode,
                                                           settings.sleepModeDelay));
  if (display == nullptr) return 0;
  CFullscreen* const screen = display.get();
  rateGlyphs.Load(instance, kRateGlyphs, 10, 4);
  screen->SetGlyphSprite(&rateGlyphs);
  screen->SetTraceTarget(&state.displayTrace);
  // The start logo's sheets live only while it is shown; the end messages
  // are loaded for the display's stop (CApp).
  LoadLogoSprites();
  const int opened = screen->OpenDisplay(&startTitle, &startAnimation, &startFooter, &endMessages);
  UnloadLogoSprites();
  if (!opened) return 0;  // errors 48 or 49 are pending

  uint32_t screenWidth, screenHeight;
  screen->GetScreenSize(&screenWidth, &screenHeight);
  const PixelFormatType screenFormat = screen->GetScreenFormat();
  const uint32_t videoX = (screenWidth - videoWidth) / 2;
  const uint32_t videoY = ((screenHeight - videoHeight) / 3) * 2 - 8;
  screen->SetVideoPosition(static_cast<int32_t>(videoX), static_cast<int32_t>(videoY));

  PlaceCornerSprites(screen);
  titleSprite.Load(GetLocaleDLLInstance(), kTitle, 1, 1);
  titleSprite.visible = 1;
  titleSprite.SetPositionAndFrame(static_cast<int32_t>((screenWidth - titleSprite.GetFrameWidth()) / 2), 20, 0);
  screen->AddSpriteAtFront(&titleSprite);

  const Resolution videoSize{static_cast<int32_t>(videoWidth), static_cast<int32_t>(videoHeight)};
  std::unique_ptr<CVideoSource> source(new (std::nothrow) CVideoSource(
      static_cast<unsigned short>(benchmark.GetCaptureRate()), instance, &videoSettings, videoSize, screenFormat));
  if (source != nullptr) PlaceVideoNotice(source.get(), screen);
  std::unique_ptr<CStatusOverlay> overlay(source != nullptr ? new (std::nothrow) CStatusOverlay(source.get(), screen)
                                                            : nullptr);
  std::unique_ptr<CGrayConverter> gray(new (std::nothrow) CGrayConverter(Luminance));
  std::unique_ptr<CMotionDetector> motion(
      new (std::nothrow) CMotionDetector(videoSize.width, videoSize.height, MotionThreshold(settings.sensitivity)));
  std::unique_ptr<CNoiseFilter> noise(new (std::nothrow) CNoiseFilter());
  std::unique_ptr<CHotSpotTracker> tracker(new (std::nothrow) CHotSpotTracker(
      static_cast<int32_t>(screenWidth), static_cast<int32_t>(screenHeight), videoSize.width, videoSize.height));
  objectSprite.Load(instance, settings.GetObjectBitmapId(), 4, 16);
  objectSprite.SetPositionAndFrame(static_cast<int32_t>(screenWidth / 2), static_cast<int32_t>(screenHeight / 2), 0);
  objectSprite.visible = 1;
  std::unique_ptr<CBouncingObject> object(
      tracker != nullptr ? new (std::nothrow) CBouncingObject(
                               &settings, &objectSprite, tracker.get(), static_cast<int32_t>(screenWidth),
                               static_cast<int32_t>(screenHeight), static_cast<int32_t>(videoX),
                               static_cast<int32_t>(videoY), &state.bouncing)
                         : nullptr);
  state.bouncing.soundModule = instance;

  const bool created = source && overlay && gray && motion && noise && tracker && object;
  if (created) {
    screen->AddSprite(&objectSprite);
    tracker->AddSprite(&objectSprite);
    tracker->windowX = static_cast<int32_t>(videoX);
    tracker->windowY = static_cast<int32_t>(videoY);
  }
  // The chain, as the scene will own it.
  CElement* const chain[] = {source.get(), gray.get(),    motion.get(), overlay.get(),
                             noise.get(),  tracker.get(), object.get(), screen};
  std::unique_ptr<CElement> elements[] = {std::move(display), std::move(noise),  std::move(gray),
                                          std::move(source),  std::move(motion), std::move(overlay),
                                          std::move(tracker), std::move(object)};
  bool built = created;
  for (std::unique_ptr<CElement>& element : elements) {
    built = built && HandOver(scene, &element);
  }
  for (int i = 0; built && i + 1 < 8; ++i) built = chain[i]->Link(chain[i + 1]) != 0;
  if (built) return 1;
  screen->CloseDisplay();
  return 0;
}

int CSaverApp::GetConfigDialogID() { return ::GetConfigDialogID(KaleidoRicochet); }

namespace {

// The configure dialog's video button: the application's video setup.
int RunApplicationVideoSetup() {
  CApp* app = CApp::GetApplication();
  return app != nullptr ? app->DoVideoSetupDialog(nullptr) : 0;
}

}  // namespace

int CSaverApp::DoConfigureDialog() {
  CConfigDialog dialog(&settings, RunApplicationVideoSetup);
  const int accepted = RunConfigDialog(&dialog, GetConfigDialogID());
  if (accepted == 1) settings.Save();
  return accepted;
}

void CSaverApp::PreviewInit(HWND window) {
  // One preview picture: an earlier one (and its bitmap) goes first.
  preview.reset();
  preview = std::unique_ptr<CPreviewPicture>(new (std::nothrow) CPreviewPicture(window, instance, 111, 153, 114, 4, 1));
}
