#include "app/app.h"

#include <cstring>
#include <new>

#include "diagnostics/pending_error.h"
#include "display/preview_picture.h"
#include "localization/localization.h"
#include "os/environment.h"
#include "os/fault_guard.h"
#include "run/time_to_exit.h"
#include "video/video_setup_dialog.h"

namespace {
CApp* gApplication = nullptr;

constexpr uint32_t kEndMessages = 123;  // a bitmap of the localization library
}  // namespace

CApp* CApp::GetApplication() { return gApplication; }

CApp::CApp() : instance(nullptr), previousInstance(nullptr), showCommand(0), timeToExit(0) {
  commandLine[0] = '\0';
  // Settings that cannot be read keep their defaults; nothing escapes the
  // construction at load time.
  try {
    videoSettings.Load();
  } catch (...) {
  }
  benchmark.SetKind(CBenchmark::kNone);
  BindTimeToExit(&timeToExit);
  gApplication = this;
}

CApp::~CApp() {
  // The preview picture, with its bitmap, goes before the sprites.
  preview.reset();
  if (gApplication == this) {
    gApplication = nullptr;
    BindTimeToExit(nullptr);
  }
}

void CApp::SaveCommandLine(const char* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (n < kCommandLineSize - 1 && text[n] != '\0') ++n;
    std::memcpy(commandLine, text, n);
  }
  commandLine[n] = '\0';
}

void CApp::DeleteScene() {
  scene->DeleteAll();
  scene.reset();
  os::ReleaseFaultHandlers();
}

int CApp::Initialize() {
  if (scene != nullptr) Terminate();
  scene = std::unique_ptr<CScene>(new (std::nothrow) CScene);
  if (scene == nullptr) return 0;
  // The fault guard's handlers stay in place while the scene exists: its
  // start, every pass and its end each only arm the guard.
  os::HoldFaultHandlers();
  if (BuildScene(scene.get()) == 0) {
    DeleteScene();
    return 0;
  }
  // A start that fails stops the display, which shows its end message.
  LoadEndMessages();
  const int started = scene->StartAll();
  endMessages.Unload();
  if (started != 0) return 1;
  DeleteScene();
  return 0;
}

void CApp::Terminate() {
  if (scene == nullptr) return;
  LoadEndMessages();  // for the display's stop
  scene->StopAll();
  endMessages.Unload();
  DeleteScene();
}

void CApp::LoadEndMessages() {
  if (os::HasEnvironment("HVDoNotShowTermLogo")) return;
  endMessages.Load(GetLocaleDLLInstance(), kEndMessages, 1, 15);
}

int CApp::MainLoop() { return scene != nullptr ? RunScenePass(scene.get()) : 0; }

void CApp::Preview() {
  if (preview != nullptr) preview->DrawNextFrame();
}

int CApp::DoVideoSetupDialog(HWND window) {
  (void)window;  // the dialog is owned by the active window
  VideoSetupDialogState state;
  state.settings = &videoSettings;
  state.instance = instance;
  if (RunVideoSetupDialog(&state) == 1) videoSettings.Save();
  return 1;
}

int CApp::InitVideoSettings() { return videoSettings.InitFormat(instance); }

void CApp::ReportError() {
  CPendingError& error = CPendingError::Instance();
  error.Report();
  error.Clear();
}
