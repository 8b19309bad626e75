#include "pipeline/scene.h"

#include "diagnostics/crash_report.h"
#include "diagnostics/pending_error.h"
#include "os/fault_guard.h"
#include "os/wake.h"

int CScene::Add(CElement* element) {
  if (element == nullptr || count >= kMaxElements) return 0;
  elements[count++] = element;
  return 1;
}

int CScene::StartAll() {
  for (uint16_t i = 0; i < count; ++i) {
    if (elements[i]->Start() != 0) continue;
    // The reason for the failure outlives the roll-back: the display shows
    // it as its end message when it is stopped and takes it over, as at the
    // end of a run, but a start that failed is still the host's to report.
    CPendingError& error = CPendingError::Instance();
    const int32_t code = error.GetCode(), detail = error.GetDetail();
    for (uint16_t j = i; j-- > 0;) elements[j]->Stop();
    for (uint16_t j = i; j-- > 0;) elements[j]->Close();
    error.Set(code, detail);
    return 0;
  }
  return 1;
}

void CScene::StopAll() {
  for (uint16_t j = count; j-- > 0;) elements[j]->Stop();
  for (uint16_t j = count; j-- > 0;) elements[j]->Close();
}

void CScene::DeleteAll() {
  for (uint16_t i = 0; i < count; ++i) {
    delete elements[i];  // NOLINT(cppcoreguidelines-owning-memory): what was added is the scene's to delete
    elements[i] = nullptr;
  }
  count = 0;
}

namespace {

// The longest a scene is left alone after a pass in which nothing ran, when
// no element said sooner: the device's next frame and the flip that is on
// its way are said by their elements, and a window message ends any wait.
constexpr uint32_t kIdleMs = 1000;

struct PassState {
  const CScene* scene;
  uint32_t ran;  // elements that ran in the pass
};

void Pass(void* context) {
  PassState& pass = *static_cast<PassState*>(context);
  const CScene* scene = pass.scene;
  for (uint16_t i = 0; i < scene->Count(); ++i) {
    CElement* element = scene->At(i);
    if (element->HasWork() != 0 && element->AllLinksCanAccept() != 0) {
      element->Run();
      ++pass.ran;
    }
  }
}

}  // namespace

int RunScenePass(CScene* scene) {
  PassState pass{scene, 0};
  os::FaultInfo fault;
  const bool completed = os::RunGuarded(Pass, &pass, &fault);
  // A frame that moved may move on at once, in the next pass: the host must
  // not sleep before it, so that a frame reaches the screen as soon as the
  // passes can take it there.
  os::WorkDueIn(pass.ran != 0 ? 0 : kIdleMs);
  if (completed) return 1;
  WriteCrashReport(fault.code, fault.address);
  return 0;
}
