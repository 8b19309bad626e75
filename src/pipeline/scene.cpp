#include "pipeline/scene.h"

#include "diagnostics/crash_report.h"
#include "os/fault_guard.h"

int CScene::Add(CElement* element) {
  if (element == nullptr || count >= kMaxElements) return 0;
  elements[count++] = element;
  return 1;
}

int CScene::StartAll() {
  for (uint16_t i = 0; i < count; ++i) {
    if (elements[i]->Start() != 0) continue;
    for (uint16_t j = i; j-- > 0;) elements[j]->Stop();
    for (uint16_t j = i; j-- > 0;) elements[j]->Close();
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
