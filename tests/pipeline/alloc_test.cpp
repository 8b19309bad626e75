// A pass over a scene of eight elements that moves frames through a chain
// allocates nothing: every operator new and (natively) every malloc of the
// program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "os/owner.h"
#include "pipeline/scene.h"
#include "support/test_elements.h"

namespace {
std::atomic<long> gAllocations{0};
}

// operator new takes its memory from malloc, so delete gives it back with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// glibc's own entry points stay reachable under these names.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t size) {
  ++gAllocations;
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  ++gAllocations;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  ++gAllocations;
  return __libc_realloc(p, size);
}
#define HV_COUNTS_MALLOC 1
#endif

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 24;

// The device: a pool of frames, one handed out per pass once its count is back.
class PoolSource : public CElement {
 public:
  PoolSource() {
    for (int i = 0; i < kPool; ++i) {
      frames_[i] = VideoFrame{0, PF_RGB565, kWidth, kHeight, pixels_[i], intensity_[i]};
    }
  }
  int HasWork() override { return Free() != nullptr; }
  void Run() override {
    VideoFrame* f = Free();
    f->refCount = 1;
    for (int i = 0; i < kWidth * kHeight; ++i) f->intensity[i] = static_cast<uint8_t>(i + handed);
    ++handed;
    Forward(f);
  }
  int handed = 0;

 private:
  static constexpr int kPool = 4;
  VideoFrame* Free() {
    for (auto& f : frames_)
      if (f.refCount <= 0) return &f;
    return nullptr;
  }
  VideoFrame frames_[kPool];
  uint8_t pixels_[kPool][kWidth * kHeight * 2];
  uint8_t intensity_[kPool][kWidth * kHeight];
};

// Does some in-place work on every frame, as the vision filters do.
class Inverter : public CFilter {
 public:
  int OnReceive(VideoFrame* f) override {
    for (int i = 0; i < f->width * f->height; ++i) f->intensity[i] ^= 0xFF;
    return 1;
  }
};

TEST(PipelineAllocation, ThousandPassesAllocateNothing) {
  CScene scene;
  gsl::owner<hvtest::TestSink*> display = new hvtest::TestSink;
  gsl::owner<PoolSource*> source = new PoolSource;
  gsl::owner<Inverter*> filters[6];
  for (gsl::owner<Inverter*>& f : filters) f = new Inverter;
  // The saver's shape: the display first, the source in the middle.
  scene.Add(display);
  scene.Add(filters[0]);
  scene.Add(filters[1]);
  scene.Add(source);
  for (int i = 2; i < 6; ++i) scene.Add(filters[i]);
  ASSERT_EQ(scene.Count(), 8);
  source->Link(filters[1]);
  filters[1]->Link(filters[0]);
  filters[0]->Link(filters[2]);
  for (int i = 2; i < 5; ++i) filters[i]->Link(filters[i + 1]);
  filters[5]->Link(display);
  ASSERT_EQ(scene.StartAll(), 1);

  RunScenePass(&scene);  // the first pass may touch lazily set-up state
  const long before = gAllocations.load();
  int complete = 0;
  for (int i = 0; i < 1000; ++i) complete += RunScenePass(&scene);
  const long during = gAllocations.load() - before;

  EXPECT_EQ(complete, 1000);
  EXPECT_EQ(during, 0);
  EXPECT_GT(display->frames, 900);
  EXPECT_EQ(display->lastRefCount, 1);
#if defined(HV_COUNTS_MALLOC)
  // The counter does see malloc.
  void* volatile p = std::malloc(16);
  EXPECT_GT(gAllocations.load(), before);
  std::free(p);
#endif
  scene.StopAll();
  scene.DeleteAll();
}

}  // namespace
