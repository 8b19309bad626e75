/*
 * Moves the sprite over the screen in throttled time steps, driven by the frames that arrive. When
 * a step is due, a push away from seen motion sets the speed, the elapsed time turns speed into
 * position with bounces at the edges, and weight and the speed limit then shape the speed for the
 * next step. The clocks and the impact range live in the shared state, so they carry on when a new
 * object takes over.
 */
#include "saver/bouncing_object.h"

#include <cmath>

#include "os/clock.h"
#include "os/picture_report.h"
#include "os/sound.h"
#include "saver/saver_settings.h"
#include "vision/hot_spot_tracker.h"

namespace {

// The integer part (towards zero) of a value, as the 16 low bits of its
// two's complement; values beyond any integer count as the largest.
uint16_t LowBits16(double v) {
  if (!(v == v)) return 0;         // NaN
  if (v >= 9.0e15) return 0xFFFF;  // beyond exact integers
  if (v <= -9.0e15) return 0;
  // Going through 64 bits makes the wrap well defined: -3.7 becomes -3 and then 65533.
  return static_cast<uint16_t>(static_cast<int64_t>(v) & 0xFFFF);
}

// The integer part (towards zero) of a coordinate, modulo 65536.
int32_t Coordinate(double v) { return static_cast<int32_t>(LowBits16(v)); }

}  // namespace

bool ClockThrottle::Due(uint32_t interval) {
  const uint32_t now = os::Milliseconds();
  if (!first && now - last < interval) return false;
  first = false;
  last = now;
  return true;
}

CBouncingObject::CBouncingObject(CSaverSettings* settings, CSprite* sprite, CHotSpotTracker* tracker,
                                 int32_t screenWidth, int32_t, int32_t, int32_t windowY, BouncingState* state)
    : settings(settings), sprite(sprite), tracker(tracker), screenWidth(screenWidth), windowY(windowY), state_(state) {}

double CBouncingObject::XLimit() const {
  return static_cast<double>(screenWidth - static_cast<int32_t>(sprite->GetFrameWidth()));
}

double CBouncingObject::YLimit(const VideoFrame* frame) const {
  return static_cast<double>(windowY + frame->height - static_cast<int32_t>(sprite->GetFrameHeight()));
}

void CBouncingObject::Place() {
  const uint32_t frames = sprite->columns * sprite->rows;
  sprite->SetPositionAndFrame(Coordinate(x), Coordinate(y), frames != 0 ? frameCounter % frames : 0);
}

int CBouncingObject::OnReceive(VideoFrame* frame) {
  soundPlayed_ = -1;
  const bool stepped = state_->stepClock.Due(kStepMs);
  if (stepped) {
    Step(frame);
    Place();
    // Counted down after placing, so with 8 sprite frames a counter of 100 shows 4, then 3, 2, 1,
    // 0 and 7.
    --frameCounter;
  }
  // A host that watches the pictures (a replay) hears of every frame.
  if (os::PictureReportFn report = os::HostPictureReport()) {
    const os::PictureReport picture{
        frame->pixels,         frame->format, frame->width, frame->height, frame->intensity, x, y, vx, vy,
        sprite->motionPercent, soundPlayed_};
    report(&picture);
  }
  return stepped ? 1 : 0;
}

void CBouncingObject::Step(VideoFrame* frame) {
  double dt = 0.0;
  const uint32_t now = os::Milliseconds();
  if (!state_->timeStepFirst) dt = static_cast<double>(now - state_->timeStepLast) * 0.001;
  state_->timeStepFirst = false;
  state_->timeStepLast = now;

  // The push comes before the move, so its speed acts in this same step and is cut to the limit
  // only afterwards.
  if (sprite->motionPercent != 0) PushAway(dt, frame);
  Integrate(dt, frame);

  // The pull does not depend on the elapsed time: a weight of 55 adds 5 each step, and one below
  // 10 adds nothing.
  const int pull = settings->weight / 10;  // whole pixels per second, each step
  vy += pull;
  const double limit = 10.0 * settings->maximumSpeed;
  if (vx > limit) {
    vx = limit;
  } else if (vx < -limit) {
    vx = -limit;
  }
  if (vy > limit) {
    vy = limit;
  } else if (vy < -limit) {
    vy = -limit;
  }
}

bool CBouncingObject::IsInside(const VideoFrame* frame) const {
  return x >= 0 && y >= 0 && x < XLimit() && y < YLimit(frame);
}

void CBouncingObject::Integrate(double dt, const VideoFrame* frame) {
  x += vx * dt;
  y += vy * dt;
  // A sideways speed of 20 or less turns round without loss, so slow drift does not die out at the
  // walls; 100 comes back as 85. The vertical bounces lose 15 percent at any speed.
  const auto sideBounce = [](double v) { return std::fabs(v) > 20.0 ? -0.85 * v : -v; };
  if (x < 0) {
    x = 0;
    vx = sideBounce(vx);
  }
  if (y < 0) {
    y = 0;
    vy = -0.85 * vy;
  }
  const double xLimit = XLimit();
  if (std::trunc(x) >= xLimit) {
    x = xLimit;
    vx = sideBounce(vx);
  }
  const double yLimit = YLimit(frame);
  if (std::trunc(y) >= yLimit) {
    y = yLimit;
    vy = -0.85 * vy;
  }
}

// Searches for a place free of motion by moving the sprite away from the hot spot and letting the
// tracker measure again there. Only the speed is kept: 10 pixels found in a step of 0.02 s make
// 500 pixels per second, which Integrate turns back into those 10 pixels.
void CBouncingObject::PushAway(double dt, VideoFrame* frame) {
  const double x0 = x, y0 = y;
  const int32_t halfWidth = static_cast<int32_t>(sprite->GetFrameWidth() / 2);
  const int32_t halfHeight = static_cast<int32_t>(sprite->GetFrameHeight() / 2);
  const uint32_t frames = sprite->columns * sprite->rows;
  for (int move = 0; move < kPushMoves; ++move) {
    const int32_t dx = sprite->motionColumn - halfWidth;
    const int32_t dy = sprite->motionRow - halfHeight;
    int32_t n = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    // With the motion exactly at the centre both offsets are 0, and this avoids dividing by zero.
    // Otherwise offsets 6 and -2 give n = 8, a move of -0.75 and +0.25.
    if (n == 0) n = 1;
    x -= static_cast<double>(dx) / n;
    y -= static_cast<double>(dy) / n;
    if (!IsInside(frame)) break;
    sprite->SetPositionAndFrame(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                frames != 0 ? frameCounter % frames : 0);
    // The loop relies on this call to renew the motion values for the position just set.
    tracker->OnReceive(frame);
    if (sprite->motionPercent == 0) break;
  }
  // The speed the search needed. A step without elapsed time (only the very
  // first one, which meets an empty mask) gives the push no speed of its own.
  const double ddx = dt > 0 ? (x - x0) / dt : 0.0;
  const double ddy = dt > 0 ? (y - y0) / dt : 0.0;
  const double sx = std::fabs(ddx) > std::fabs(vx) ? std::fabs(ddx) : std::fabs(vx);
  const double sy = std::fabs(ddy) > std::fabs(vy) ? std::fabs(ddy) : std::fabs(vy);
  PlayImpactSound(LowBits16(sx + sy));
  // The larger of the old and the needed speed is taken, so a push can turn the object but not
  // slow it.
  vx = ddx > 0 ? sx : -sx;
  vy = ddy > 0 ? sy : -sy;
  // The search moved the object only on trial; Integrate makes the real move from here.
  x = x0;
  y = y0;
}

void CBouncingObject::PlayImpactSound(uint16_t speed) {
  uint16_t& smallest = state_->smallestSpeed;
  uint16_t& largest = state_->largestSpeed;
  if (speed < smallest) smallest = speed;
  if (speed > largest) largest = speed;
  // The range was widened first, so the index stays within 0 to 9: with 200 to 1100 seen, a speed
  // of 650 gives 450 * 9 / 900 = 4. A range of a single speed has no width to divide by and takes
  // the middle sound.
  const int index = largest == smallest ? 5 : (speed - smallest) * 9 / (largest - smallest);
  // The throttle is asked before the mute setting, so a muted impact uses up its turn too.
  if (state_->soundClock.Due(kSoundMs) && settings->mute == 0) {
    PlayWave(kImpactSounds[index]);
    soundPlayed_ = index;
  }
}

void CBouncingObject::PlayWave(uint32_t id) {
  if (settings->mute != 0) return;
  os::PlayWaveResource(state_->soundModule, id);
}
