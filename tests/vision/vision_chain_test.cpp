// The vision elements as the saver runs them: in a scene, linked source ->
// intensity -> motion -> noise vote -> tracker -> display stand-in, driven
// pass by pass by the scheduler over frames of the synthetic camera. Every
// mask and every measurement that reaches the end of the chain is checked
// against the reference chain, and every frame comes back to its device.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "os/owner.h"
#include "pipeline/scene.h"
#include "synthetic_scene.h"
#include "vision/gray_converter.h"
#include "vision/hot_spot_tracker.h"
#include "vision/motion_detector.h"
#include "vision/noise_filter.h"
#include "vision_reference.h"
#include "vision_test_support.h"

namespace {

using visiontest::TestSprite;

constexpr int kPool = 3;
constexpr int kWindowX = 160, kWindowY = 120;

// What the chain's ends share: which frame carries which picture, the
// reference chain's mask of each, and the tracker's results for each.
struct Record {
  std::map<const VideoFrame*, int> picture;
  std::vector<std::vector<uint8_t>> masks;
  std::vector<visionref::Measurement> measured;
  TestSprite* sprite = nullptr;
  // The object's place for picture t, inside the window where the figure's hand passes.
  void Place(int t) { sprite->Place(kWindowX + 150 + (t * 3) % 60, kWindowY + 40 + (t * 2) % 30); }
};

// The camera device, with the reference chain beside it.
class SceneSource : public CElement {
 public:
  SceneSource(PixelFormatType format, int32_t w, int32_t h, int frames, Record* record)
      : format_(format), camera_(w, h, 7), remaining_(frames), record_(record), ref_(w, h, 20) {
    for (int i = 0; i < kPool; ++i) {
      pixels_[i].resize(BytesForPixels(uint32_t(w * h), GetBitsPerPixel(format)));
      intensity_[i].resize(size_t(w) * h);
      frames_[i] = VideoFrame{0, format, w, h, pixels_[i].data(), intensity_[i].data()};
    }
    ref_.Start();
  }
  int HasWork() override { return remaining_ > 0 && Free() != nullptr; }
  void Run() override {
    VideoFrame* f = Free();
    const int t = static_cast<int>(record_->masks.size());
    camera_.Render(t, format_, f->pixels);
    std::vector<uint8_t> mask(intensity_[0].size());
    VideoFrame copy = *f;
    copy.intensity = mask.data();
    visionref::Convert(Luminance, copy);
    ref_.OnReceive(mask.data());
    visionref::Vote(mask.data(), f->width, f->height);
    record_->masks.push_back(std::move(mask));
    record_->measured.emplace_back();
    record_->picture[f] = t;
    --remaining_;
    f->refCount = 1;
    Forward(f);
  }
  bool AllReturned() const {
    for (const auto& f : frames_)
      if (f.refCount != 0) return false;
    return true;
  }

 private:
  VideoFrame* Free() {
    for (auto& f : frames_)
      if (f.refCount <= 0) return &f;
    return nullptr;
  }
  PixelFormatType format_;
  visiontest::SyntheticScene camera_;
  int remaining_;
  Record* record_;
  visionref::Detector ref_;
  std::vector<uint8_t> pixels_[kPool], intensity_[kPool];
  VideoFrame frames_[kPool];
};

// The tracker as the bouncing object would drive it: the object placed for
// the picture, then measured.
class PlacingTracker : public CHotSpotTracker {
 public:
  PlacingTracker(int32_t w, int32_t h, Record* record) : CHotSpotTracker(640, 480, w, h), record_(record) {}
  int OnReceive(VideoFrame* frame) override {
    const int t = record_->picture.at(frame);
    record_->Place(t);
    CHotSpotTracker::OnReceive(frame);
    record_->measured[t] = {record_->sprite->motionPercent, record_->sprite->motionColumn, record_->sprite->motionRow};
    return 0;
  }

 private:
  Record* record_;
};

// Stands in for the display: checks what arrives and gives the frame back.
class CheckingSink : public CElement {
 public:
  explicit CheckingSink(Record* record) : record_(record) {}
  int CanAccept() override { return 1; }
  int Receive(VideoFrame* frame) override {
    const int t = record_->picture.at(frame);
    EXPECT_EQ(t, frames) << "pictures arrive in order";
    const std::vector<uint8_t>& mask = record_->masks[t];
    EXPECT_TRUE(std::equal(mask.begin(), mask.end(), frame->intensity)) << "picture " << t;
    record_->Place(t);
    TestSprite* s = record_->sprite;
    VideoFrame expected = *frame;
    expected.intensity = record_->masks[t].data();
    const visionref::Measurement want = visionref::Measure(
        kWindowX, kWindowY, expected,
        {s->GetMask(), s->GetSheetWidth(), s->GetFrameWidth(), s->GetFrameHeight(), s->GetX(), s->GetY()});
    EXPECT_EQ(record_->measured[t], want) << "picture " << t;
    moving += want.percent > 0;
    ++frames;
    frame->refCount -= 1;
    return 1;
  }
  int frames = 0;
  int moving = 0;

 private:
  Record* record_;
};

void RunChain(PixelFormatType format, int32_t w, int32_t h, int frameCount) {
  Record record;
  auto sprite = std::make_unique<TestSprite>(288, 1152, 4, 16);  // an object sheet of 72x72 frames
  for (uint32_t j = 0; j < 1152; ++j)
    for (uint32_t i = 0; i < 288; ++i) {
      const int dx = int(i % 72) - 36, dy = int(j % 72) - 36;
      sprite->At(i, j) = dx * dx + dy * dy < 34 * 34 ? 1 : 0;  // a ball
    }
  record.sprite = sprite.get();
  gsl::owner<CheckingSink*> sink = new CheckingSink(&record);
  gsl::owner<CNoiseFilter*> noise = new CNoiseFilter;
  gsl::owner<CGrayConverter*> gray = new CGrayConverter(Luminance);
  gsl::owner<SceneSource*> source = new SceneSource(format, w, h, frameCount, &record);
  gsl::owner<CMotionDetector*> motion = new CMotionDetector(w, h, 20);
  gsl::owner<PlacingTracker*> tracker = new PlacingTracker(w, h, &record);
  tracker->windowX = kWindowX;
  tracker->windowY = kWindowY;
  ASSERT_EQ(tracker->AddSprite(sprite.get()), 1);
  CScene scene;
  for (CElement* e : std::initializer_list<CElement*>{sink, noise, gray, source, motion, tracker}) scene.Add(e);
  source->Link(gray);
  gray->Link(motion);
  motion->Link(noise);
  noise->Link(tracker);
  tracker->Link(sink);
  ASSERT_EQ(scene.StartAll(), 1);
  for (int pass = 0; pass < frameCount * 6 + 10 && sink->frames < frameCount; ++pass)
    ASSERT_EQ(RunScenePass(&scene), 1);
  EXPECT_EQ(sink->frames, frameCount);
  EXPECT_GT(sink->moving, 0) << "the figure should have touched the object";
  EXPECT_TRUE(source->AllReturned());
  scene.StopAll();
  scene.DeleteAll();
}

TEST(VisionChain, SaverSizesEveryFormat) {
  const int frames = 24 / visiontest::kScale;
  for (PixelFormatType format : {PF_RGB555, PF_RGB565, PF_RGB24}) {
    SCOPED_TRACE(format);
    RunChain(format, 320, 240, frames);
    RunChain(format, 352, 288, frames / 2);
  }
}

TEST(VisionChain, PlainKernels) {
  visiontest::LevelScope scope(kVisionPlain);
  RunChain(PF_RGB565, 320, 240, 8 / visiontest::kScale + 1);
}

}  // namespace
