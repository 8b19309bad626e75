#include "pipeline/scene.h"

#include "diagnostics/crash_report.h"
#include "diagnostics/pending_error.h"
#include "os/fault_guard.h"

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
    delete elements[i];
    elements[i] = nullptr;
  }
  count = 0;
}

namespace {

void Pass(void* context) {
  const CScene* scene = static_cast<const CScene*>(context);
  for (uint16_t i = 0; i < scene->Count(); ++i) {
    CElement* element = scene->At(i);
    if (element->HasWork() != 0 && element->AllLinksCanAccept() != 0) element->Run();
  }
}

}  // namespace

int RunScenePass(CScene* scene) {
  os::FaultInfo fault;
  if (os::RunGuarded(Pass, scene, &fault)) return 1;
  WriteCrashReport(fault.code, fault.address);
  return 0;
}
