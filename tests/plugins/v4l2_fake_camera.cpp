/*
 * Plays a V4L2 capture device as a state machine without a thread of its own. S_FMT fixes the
 * picture layout, REQBUFS cuts a memfd into buffers and makes the caller their owner, and QBUF
 * puts buffer indexes in a queue. Sync turns the clock's ticks into pictures and moves the indexes
 * from the queue to the done list, from which DQBUF hands them out in order. Sync runs only from
 * HasPicture and Dequeue, so pictures appear when somebody looks. Errors come back as negative
 * errno values, and nothing here locks.
 */
#include "v4l2_fake_camera.h"

#include <errno.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "v4l2_fake_pictures.h"

namespace fakecam {
namespace {

// REQBUFS clamps the count asked for to this range.
constexpr uint32_t kMinBuffers = 2, kMaxBuffers = 8;

// Buffer starts serve as mmap offsets, which must be multiples of the page size. With 4096-byte
// pages, a 320x240 YUYV picture of 153600 bytes takes 38 pages, or 155648 bytes.
std::size_t PageRounded(std::size_t n) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

}  // namespace

Config WebcamConfig() {
  Config c;
  c.modes = Modes({kYuyv, kMjpeg});
  return c;
}

// Sizes go from smallest to largest within a format. The stepwise answer of ENUM_FRAMESIZES relies
// on that order, as it takes the first and last mode as the ends of the range.
std::vector<Mode> Modes(const std::vector<uint32_t>& fourccs, const std::vector<uint32_t>& rates) {
  std::vector<Mode> modes;
  for (uint32_t f : fourccs) {
    for (const auto& [w, h] : {std::pair{160u, 120u}, {320u, 240u}, {352u, 288u}, {640u, 480u}})
      modes.push_back(Mode{f, w, h, rates});
  }
  return modes;
}

// The ticker is not owned and must outlive the streaming. Until the first S_FMT the format is the
// first listed one, fitted to 320x240; with no modes it is YUYV at that size.
Camera::Camera(const Config& config, Ticker* ticker) : config_(config), ticker_(ticker) {
  const Mode* first = config_.modes.empty() ? nullptr : &config_.modes[0];
  format_ = Fit(first != nullptr ? first->fourcc : kYuyv, 320, 240);
}

Camera::~Camera() { FreeBuffers(); }

// The client number is an index into nonBlocking_. Entries stay after a close, so numbers are not
// given out twice.
int Camera::Open(bool nonBlocking) {
  nonBlocking_.push_back(nonBlocking);
  return static_cast<int>(nonBlocking_.size() - 1);
}

void Camera::Close(int client) {
  // Closing any other client leaves the buffers and the stream alone. The owner's close does what
  // STREAMOFF and REQBUFS with count 0 would, and it works on an unplugged camera too, where those
  // ioctls fail.
  if (client == owner_) {
    if (streaming_) ticker_->Stop();
    streaming_ = false;
    FreeBuffers();
    owner_ = -1;
  }
}

std::vector<uint32_t> Camera::Fourccs() const {
  std::vector<uint32_t> f;
  for (const Mode& m : config_.modes) {
    if (std::find(f.begin(), f.end(), m.fourcc) == f.end()) f.push_back(m.fourcc);
  }
  return f;
}

const Mode* Camera::FindMode(uint32_t fourcc, uint32_t width, uint32_t height) const {
  for (const Mode& m : config_.modes) {
    if (m.fourcc == fourcc && m.width == width && m.height == height) return &m;
  }
  return nullptr;
}

// What S_FMT makes of a request: the format if listed (else the first),
// the size if listed (else the smallest that covers it, else the largest).
Camera::Format Camera::Fit(uint32_t fourcc, uint32_t width, uint32_t height) const {
  const std::vector<uint32_t> f = Fourccs();
  if (std::find(f.begin(), f.end(), fourcc) == f.end()) fourcc = f.empty() ? kYuyv : f[0];
  // With the sizes of Modes, a request for 330x250 gives 352x288, the smallest area that covers
  // both sides, and 1000x1000 gives 640x480 because nothing covers it.
  const Mode* best = nullptr;
  const Mode* largest = nullptr;
  for (const Mode& m : config_.modes) {
    if (m.fourcc != fourcc) continue;
    if (largest == nullptr || m.width * m.height > largest->width * largest->height) largest = &m;
    if (m.width >= width && m.height >= height && (best == nullptr || m.width * m.height < best->width * best->height))
      best = &m;
  }
  if (best == nullptr) best = largest;
  Format out{fourcc, best != nullptr ? best->width : 320, best != nullptr ? best->height : 240, 0, 0};
  if (config_.stepwise && largest != nullptr) {
    // Any size of the range in steps of 16 x 8 from the smallest mode.
    uint32_t minW = largest->width, minH = largest->height;
    // Width and height are taken separately, so the order of the modes doesn't matter here.
    // Starting from the largest mode keeps each minimum at or below its maximum for the clamp.
    for (const Mode& m : config_.modes) {
      if (m.fourcc == fourcc) minW = std::min(minW, m.width), minH = std::min(minH, m.height);
    }
    const auto stepped = [](uint32_t v, uint32_t low, uint32_t high, uint32_t step) {
      // Rounds up to the next step counted from the low end, not from zero: a width of 170 with a
      // low end of 160 and a step of 16 becomes 176. A step beyond the high end gives the high
      // end.
      v = std::clamp(v, low, high);
      return low + (v - low + step - 1) / step * step <= high ? low + (v - low + step - 1) / step * step : high;
    };
    out.width = stepped(width, minW, largest->width, 16);
    out.height = stepped(height, minH, largest->height, 8);
  }
  // Comes before the row and image sizes are worked out, so that they agree with the size
  // answered.
  if (config_.answersOtherSize) {
    out.width += 16;
    out.height += 8;
  }
  // A compressed picture has no fixed row length, so bytesPerLine stays 0 and sizeImage is room
  // for two bytes a pixel. YUYV at 320x240 without padding has rows of 640 bytes.
  if (fourcc == kMjpeg) {
    out.sizeImage = out.width * out.height * 2;
  } else {
    out.bytesPerLine = out.width * 2 + config_.padding;
    out.sizeImage = out.bytesPerLine * out.height;
  }
  return out;
}

// Also cleans up after a RequestBuffers that failed halfway, hence the separate checks. The length
// and count are needed for munmap, so they are zeroed after it. Clients' own mappings keep their
// memory until they unmap it. The owner and the streaming state are left to the caller.
void Camera::FreeBuffers() {
  if (memory_ != nullptr) munmap(memory_, bufferLength_ * bufferCount_);
  if (memfd_ >= 0) close(memfd_);
  memory_ = nullptr;
  memfd_ = -1;
  bufferCount_ = 0;
  bufferLength_ = 0;
  buffers_.clear();
  queue_.clear();
  done_.clear();
}

const std::vector<uint8_t>& Camera::Picture(uint32_t sequence) {
  // Each picture of the cycle is drawn and encoded once per format; sequences with the same
  // remainder share it. The cache is emptied by S_FMT.
  if (pictures_.size() != kPictureCycle) pictures_.assign(kPictureCycle, {});
  std::vector<uint8_t>& p = pictures_[sequence % kPictureCycle];
  if (p.empty()) {
    const std::vector<uint8_t> rgb = PictureRgb(sequence, format_.width, format_.height);
    p = format_.fourcc == kMjpeg ? ToJpeg(rgb, format_.width, format_.height, config_.subsampling, config_.huffman)
                                 : ToYuyv(rgb, format_.width, format_.height, format_.bytesPerLine);
  }
  return p;
}

void Camera::Fill(uint32_t index, uint32_t sequence) {
  const std::vector<uint8_t>& p = Picture(sequence);
  // A JPEG can come out larger than the buffer. It is cut off there, because writing on would run
  // into the next buffer.
  const std::size_t n = std::min(p.size(), bufferLength_);
  std::memcpy(memory_ + index * bufferLength_, p.data(), n);
  buffers_[index].bytesUsed = static_cast<uint32_t>(n);
  buffers_[index].sequence = sequence;
  ++stats_.filled;
}

// The ticks since the last look become pictures in the queued buffers,
// the newest ones where there are fewer buffers than ticks.
void Camera::Sync() {
  if (!streaming_) return;
  // Take resets the clock's count, so each tick is handled once.
  const uint64_t ticks = ticker_->Take();
  stats_.ticks += ticks;
  for (uint64_t t = 0; t < ticks; ++t) {
    // Dropped ticks use up a number too, so a client can see a loss as a gap in the sequence.
    const uint32_t sequence = sequence_++;
    // With 5 ticks and 2 queued buffers, the first three ticks are dropped (5, 4 and 3 are more
    // than 2) and the last two fill the buffers. Each fill shortens the queue by one along with
    // the ticks left, so the test stays true to the end.
    if (queue_.empty() || ticks - t > queue_.size()) {
      ++stats_.dropped;
      continue;
    }
    const uint32_t index = queue_.front();
    queue_.erase(queue_.begin());
    Fill(index, sequence);
    buffers_[index].queued = false;
    buffers_[index].done = true;
    done_.push_back(index);
  }
}

bool Camera::HasPicture() {
  Sync();
  return !done_.empty();
}

bool Camera::MapTarget(std::size_t length, long offset, int* memfd) const {
  // The memfd check also guards the divisions below: without buffers, bufferLength_ is 0.
  if (memfd_ < 0 || offset < 0 || length == 0) return false;
  if (static_cast<std::size_t>(offset) % bufferLength_ != 0 || length > bufferLength_) return false;
  // With 4 buffers of 155648 bytes, offset 311296 is buffer 2 and offset 622592 is refused.
  if (static_cast<std::size_t>(offset) / bufferLength_ >= bufferCount_) return false;
  *memfd = memfd_;
  return true;
}

int Camera::RequestBuffers(int client, void* argument) {
  auto* r = static_cast<v4l2_requestbuffers*>(argument);
  if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP) return -EINVAL;
  if (owner_ >= 0 && owner_ != client) return -EBUSY;
  // Buffers can't be replaced while streaming, not even by their owner.
  if (streaming_) return -EBUSY;
  // The old buffers go even when new ones are asked for, so mapped offsets from before must be
  // mapped again. A count of 0 stops here and gives up ownership, which lets another client ask.
  FreeBuffers();
  if (r->count == 0) {
    owner_ = -1;
    return 0;
  }
  // A request for 1 becomes 2 and one for 20 becomes 8. The count granted is written back, and the
  // client must go by that.
  const uint32_t count = std::clamp(r->count, kMinBuffers, kMaxBuffers);
  bufferLength_ = PageRounded(format_.sizeImage);
  memfd_ = memfd_create("hv-fake-camera", MFD_CLOEXEC);
  if (memfd_ < 0) return -ENOMEM;
  if (ftruncate(memfd_, static_cast<off_t>(bufferLength_ * count)) != 0) {
    FreeBuffers();
    return -ENOMEM;
  }
  // Shared, so that what Fill writes here shows up in the clients' mappings of the same memfd.
  void* memory = mmap(nullptr, bufferLength_ * count, PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0);
  if (memory == MAP_FAILED) {
    FreeBuffers();
    return -ENOMEM;
  }
  memory_ = static_cast<uint8_t*>(memory);
  bufferCount_ = count;
  buffers_.assign(count, Buffer{false, false, 0, 0});
  owner_ = client;
  r->count = count;
  r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
  return 0;
}

int Camera::Dequeue(int client, void* argument) {
  auto* b = static_cast<v4l2_buffer*>(argument);
  if (client != owner_ || b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP) return -EINVAL;
  if (!streaming_) return -EINVAL;
  Sync();
  // A non-blocking client gets EAGAIN at once. A blocking one needs a buffer in the queue: without
  // it every tick waited for is counted as dropped and the loop goes on.
  while (done_.empty()) {
    if (nonBlocking_[client]) return -EAGAIN;
    ticker_->Wait();
    Sync();
  }
  const uint32_t index = done_.front();
  done_.erase(done_.begin());
  Buffer& buffer = buffers_[index];
  // Neither queued nor done means the client has the buffer, and only then does QBUF accept it.
  buffer.done = false;
  std::memset(b, 0, sizeof *b);
  b->index = index;
  b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b->memory = V4L2_MEMORY_MMAP;
  b->bytesused = buffer.bytesUsed;
  b->length = static_cast<uint32_t>(bufferLength_);
  b->m.offset = static_cast<uint32_t>(index * bufferLength_);
  b->field = V4L2_FIELD_NONE;
  b->sequence = buffer.sequence;
  b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
  // The time is that of the dequeue, not of the tick that filled the buffer.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  b->timestamp.tv_sec = now.tv_sec;
  b->timestamp.tv_usec = now.tv_nsec / 1000;
  ++stats_.delivered;
  stats_.lastSequence = buffer.sequence;
  // The frame that reaches the limit is still handed over. With unplugAfter 3, the third dequeue
  // succeeds and the next ioctl gets ENODEV.
  if (config_.unplugAfter != 0 && stats_.delivered >= config_.unplugAfter) unplugged_ = true;
  return 0;
}

int Camera::Ioctl(int client, unsigned long request, void* argument) {
  // Comes before everything else, so STREAMOFF and REQBUFS fail as well once the camera is
  // unplugged.
  if (unplugged_) return -ENODEV;
  if (argument == nullptr) return -EFAULT;
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* c = static_cast<v4l2_capability*>(argument);
      std::memset(c, 0, sizeof *c);
      std::snprintf(reinterpret_cast<char*>(c->driver), sizeof c->driver, "hv_fake");
      std::memcpy(c->card, config_.card.data(), std::min(config_.card.size(), sizeof c->card));
      std::snprintf(reinterpret_cast<char*>(c->bus_info), sizeof c->bus_info, "platform:hv-fake-camera");
      c->version = (6u << 16) | (1u << 8);
      c->device_caps = config_.deviceCaps;
      c->capabilities = config_.deviceCaps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* f = static_cast<v4l2_fmtdesc*>(argument);
      const std::vector<uint32_t> fourccs = Fourccs();
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f->index >= fourccs.size()) return -EINVAL;
      // The structure is both question and answer, so the index is saved before it is cleared.
      const uint32_t index = f->index;
      std::memset(f, 0, sizeof *f);
      f->index = index;
      f->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      f->pixelformat = fourccs[index];
      f->flags = fourccs[index] == kMjpeg ? V4L2_FMT_FLAG_COMPRESSED : 0;
      const char* name = fourccs[index] == kYuyv ? "YUYV 4:2:2" : fourccs[index] == kMjpeg ? "Motion-JPEG" : "Other";
      std::snprintf(reinterpret_cast<char*>(f->description), sizeof f->description, "%s", name);
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* s = static_cast<v4l2_frmsizeenum*>(argument);
      if (!config_.listsSizes) return -ENOTTY;
      std::vector<const Mode*> of;
      for (const Mode& m : config_.modes) {
        if (m.fourcc == s->pixel_format) of.push_back(&m);
      }
      // The whole range is one entry at index 0. The modes from Modes give widths 160 to 640 and
      // heights 120 to 480.
      if (config_.stepwise) {
        if (s->index != 0 || of.empty()) return -EINVAL;
        s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
        s->stepwise = {of.front()->width, of.back()->width, 16, of.front()->height, of.back()->height, 8};
        return 0;
      }
      if (s->index >= of.size()) return -EINVAL;
      s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      s->discrete = {of[s->index]->width, of[s->index]->height};
      return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* i = static_cast<v4l2_frmivalenum*>(argument);
      if (!config_.listsRates) return -ENOTTY;
      const Mode* m = FindMode(i->pixel_format, i->width, i->height);
      // A size inside the stepwise range need not be a listed mode; the first mode of that format
      // then lends its rates. An exact match found above is kept.
      for (const Mode& any : config_.modes) {
        if (config_.stepwise && m == nullptr && any.fourcc == i->pixel_format) m = &any;  // the range's rates
      }
      if (m == nullptr || i->index >= m->rates.size()) return -EINVAL;
      i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      // An interval is the inverse of a rate: 30 frames a second is answered as 1/30.
      i->discrete = {1, m->rates[i->index]};
      return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
      auto* f = static_cast<v4l2_format*>(argument);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      Format fit = format_;
      if (request != VIDIOC_G_FMT) {
        // Existing buffers were sized for the current format, so even their owner must free them
        // before setting another. TRY_FMT changes nothing and skips this check.
        if (request == VIDIOC_S_FMT && ((owner_ >= 0 && owner_ != client) || bufferCount_ > 0)) return -EBUSY;
        fit = Fit(f->fmt.pix.pixelformat, f->fmt.pix.width, f->fmt.pix.height);
        // Only the format code is replaced; the sizes stay those fitted for the format asked.
        if (config_.answersFourcc != 0) fit.fourcc = config_.answersFourcc;
        if (request == VIDIOC_S_FMT) {
          format_ = fit;
          // The cached pictures are in the old format and size.
          pictures_.clear();
        }
      }
      // Clears the request, so it has to follow the reading of its fields.
      std::memset(&f->fmt, 0, sizeof f->fmt);
      f->fmt.pix.width = fit.width;
      f->fmt.pix.height = fit.height;
      f->fmt.pix.pixelformat = fit.fourcc;
      f->fmt.pix.field = V4L2_FIELD_NONE;
      f->fmt.pix.bytesperline = fit.bytesPerLine;
      f->fmt.pix.sizeimage = fit.sizeImage;
      f->fmt.pix.colorspace = fit.fourcc == kMjpeg ? V4L2_COLORSPACE_JPEG : V4L2_COLORSPACE_SRGB;
      f->fmt.pix.quantization = config_.fullRange && fit.fourcc != kMjpeg ? V4L2_QUANTIZATION_FULL_RANGE
                                                                          : V4L2_QUANTIZATION_DEFAULT;
      return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto* p = static_cast<v4l2_streamparm*>(argument);
      if (!config_.setsRate) return -ENOTTY;
      if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      if (request == VIDIOC_S_PARM) {
        const v4l2_fract asked = p->parm.capture.timeperframe;
        const Mode* m = FindMode(format_.fourcc, format_.width, format_.height);
        uint32_t rate = 0;
        // The listed rate closest to the one asked, at most it where one is.
        if (m != nullptr && asked.numerator != 0) {
          // With rates 30 and 15, an interval of 1/25 wants 25 and gets 15, and 1/10 wants 10 and
          // gets 15, the lowest listed. The small margin keeps a rounded division from missing an
          // equal rate.
          const double want = static_cast<double>(asked.denominator) / asked.numerator;
          for (uint32_t r : m->rates) {
            if (r <= want + 1e-6 && r > rate) rate = r;
          }
          if (rate == 0) rate = *std::min_element(m->rates.begin(), m->rates.end());
        }
        // The current rate stays when the interval has numerator 0 or the current size is not a
        // listed mode. A new rate reaches the clock at the next start of the stream.
        if (rate != 0) {
          rateNumerator_ = 1;
          rateDenominator_ = rate;
        }
      }
      std::memset(&p->parm, 0, sizeof p->parm);
      p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      p->parm.capture.timeperframe = {rateNumerator_, rateDenominator_};
      p->parm.capture.readbuffers = kMinBuffers;
      return 0;
    }
    case VIDIOC_ENUMINPUT: {
      auto* in = static_cast<v4l2_input*>(argument);
      if (in->index != 0) return -EINVAL;
      std::memset(in, 0, sizeof *in);
      std::snprintf(reinterpret_cast<char*>(in->name), sizeof in->name, "Camera 1");
      in->type = V4L2_INPUT_TYPE_CAMERA;
      return 0;
    }
    case VIDIOC_G_INPUT:
      *static_cast<int*>(argument) = 0;
      return 0;
    case VIDIOC_S_INPUT:
      return *static_cast<int*>(argument) == 0 ? 0 : -EINVAL;
    case VIDIOC_REQBUFS:
      return RequestBuffers(client, argument);
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(argument);
      if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP || b->index >= bufferCount_)
        return -EINVAL;
      Buffer& buffer = buffers_[b->index];
      if (request == VIDIOC_QBUF) {
        // A filled buffer must be dequeued before it can be queued again, and a queued one can't
        // be queued twice. QUERYBUF has no such limits and is open to any client.
        if (client != owner_ || buffer.queued || buffer.done) return -EINVAL;
        buffer.queued = true;
        queue_.push_back(b->index);
      }
      const uint32_t index = b->index;
      std::memset(b, 0, sizeof *b);
      b->index = index;
      b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b->memory = V4L2_MEMORY_MMAP;
      b->length = static_cast<uint32_t>(bufferLength_);
      b->m.offset = static_cast<uint32_t>(index * bufferLength_);
      // Worked out after the queueing above, so QBUF already answers with the queued flag.
      b->flags = V4L2_BUF_FLAG_MAPPED | (buffer.queued ? V4L2_BUF_FLAG_QUEUED : 0u) |
                 (buffer.done ? V4L2_BUF_FLAG_DONE : 0u);
      return 0;
    }
    case VIDIOC_DQBUF:
      return Dequeue(client, argument);
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
      if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      if (client != owner_) return -EINVAL;
      if (request == VIDIOC_STREAMON) {
        if (bufferCount_ == 0) return -EINVAL;
        // A second STREAMON succeeds but neither restarts the clock nor counts as another start.
        if (!streaming_) {
          ticker_->Start(rateNumerator_, rateDenominator_);
          ++stats_.streamOns;
        }
        streaming_ = true;
      } else {
        if (streaming_) ticker_->Stop();
        streaming_ = false;
        // All buffers go back to the client, and filled ones not yet dequeued are lost. Lists and
        // flags are cleared together because QBUF goes by the flags. The client must queue its
        // buffers again to get pictures after the next start.
        queue_.clear();
        done_.clear();
        for (Buffer& b : buffers_) b.queued = b.done = false;
      }
      return 0;
    }
    default:
      // The same answer as for the ioctls a Config switches off, so both look unsupported to the
      // client.
      return -ENOTTY;
  }
}

}  // namespace fakecam
