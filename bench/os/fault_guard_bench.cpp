// What the fault guard adds to one scheduler pass. RunScenePass over a
// scene of eight elements that each have work and run (a counter each),
// as the saver's scene has eight, and over an empty scene; once while the
// guard's handlers are held, as CApp holds them for a scene, once without
// a hold, where each pass puts the handlers in place for itself. The floor
// is the same pass over the same elements called without any guard.
//
//   build/<dir>/bin/fault_guard_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdint>

#include "os/fault_guard.h"
#include "pipeline/scene.h"

namespace {

class CountingElement : public CElement {
 public:
  int HasWork() override { return 1; }
  void Run() override { benchmark::DoNotOptimize(++runs); }
  uint64_t runs = 0;
};

// The elements are the fixture's own: the scene never deletes them.
struct Scene {
  explicit Scene(int elements) {
    for (int i = 0; i < elements; ++i) scene.Add(&members[i]);
  }
  CountingElement members[8];
  CScene scene;
};

void PlainPass(const CScene& scene) {
  for (uint16_t i = 0; i < scene.Count(); ++i) {
    CElement* element = scene.At(i);
    if (element->HasWork() != 0 && element->AllLinksCanAccept() != 0) element->Run();
  }
}

void BM_PassWithoutGuard(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  for (auto _ : state) PlainPass(s.scene);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PassHeld(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  os::HoldFaultHandlers();
  for (auto _ : state) benchmark::DoNotOptimize(RunScenePass(&s.scene));
  os::ReleaseFaultHandlers();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PassUnheld(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(RunScenePass(&s.scene));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_PassWithoutGuard)->Arg(0)->Arg(8);
BENCHMARK(BM_PassHeld)->Arg(0)->Arg(8);
BENCHMARK(BM_PassUnheld)->Arg(0)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
