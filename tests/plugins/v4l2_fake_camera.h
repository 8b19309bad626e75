// A V4L2 camera in memory for the tests: it answers the ioctls a capture
// client uses (QUERYCAP, ENUM_FMT, ENUM_FRAMESIZES, ENUM_FRAMEINTERVALS,
// G/S/TRY_FMT, G/S_PARM, ENUMINPUT, G/S_INPUT, REQBUFS, QUERYBUF, QBUF,
// DQBUF, STREAMON, STREAMOFF), keeps its buffers in a memfd that clients
// map, and fills a queued buffer with the next picture of
// tests/plugins/v4l2_fake_pictures.h (YUYV, or MJPEG encoded with
// TurboJPEG) for every tick of its clock. The clock is the user's: a
// timerfd in the preloaded camera, the test itself in process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fakecam {

struct Mode {
  uint32_t fourcc;
  uint32_t width, height;
  std::vector<uint32_t> rates;  // frames per second it lists
};

struct Config {
  std::string card = "HV Fake Camera";  // copied into the 32-byte field; 32 characters leave it unterminated
  uint32_t deviceCaps = 0x04000001;     // V4L2_CAP_STREAMING | V4L2_CAP_VIDEO_CAPTURE
  std::vector<Mode> modes;              // formats in the order of their first mode
  bool listsSizes = true;               // ENUM_FRAMESIZES answered
  bool listsRates = true;               // ENUM_FRAMEINTERVALS answered
  bool setsRate = true;                 // G/S_PARM answered
  bool stepwise = false;                // sizes as one stepwise range over the modes' sizes (step 16 x 8)
  uint32_t padding = 0;                 // extra bytes at the end of every YUYV row
  bool fullRange = false;               // YUYV quantization said to be full range
  int subsampling = 1;                  // MJPEG chroma: a TJSAMP value (1 = 4:2:2)
  bool huffman = true;                  // MJPEG frames carry their Huffman tables
  uint32_t answersFourcc = 0;           // S_FMT answers this format instead (0: as asked)
  bool answersOtherSize = false;        // S_FMT answers another size than asked
  uint32_t unplugAfter = 0;             // frames delivered before it is unplugged (0: never)
};

// The usual webcam: YUYV and MJPEG at 160x120, 320x240, 352x288 and 640x480, 30 and 15 frames a second.
Config WebcamConfig();
// The same with only the named formats ("YUYV", "MJPG"...).
std::vector<Mode> Modes(const std::vector<uint32_t>& fourccs, const std::vector<uint32_t>& rates = {30, 15});

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}
constexpr uint32_t kYuyv = FourCC('Y', 'U', 'Y', 'V');
constexpr uint32_t kMjpeg = FourCC('M', 'J', 'P', 'G');

// What the camera did, for tests to compare with what they received.
struct Stats {
  uint64_t ticks;      // picture times of its clock while streaming
  uint64_t filled;     // pictures put into buffers
  uint64_t dropped;    // picture times with no buffer queued (or passed by the clock at once)
  uint64_t delivered;  // buffers dequeued
  uint32_t lastSequence;
  uint32_t streamOns;
};

// The camera's clock.
class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual void Start(uint32_t numerator, uint32_t denominator) = 0;  // one tick per numerator/denominator s
  virtual void Stop() = 0;
  virtual uint64_t Take() = 0;  // ticks since the last Take
  virtual void Wait() = 0;      // until a tick is there (blocking clients)
};

class Camera {
 public:
  Camera(const Config& config, Ticker* ticker);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // A client opened or closed the device; `client` names it in Ioctl.
  int Open(bool nonBlocking);
  void Close(int client);

  // 0, or -errno.
  int Ioctl(int client, unsigned long request, void* argument);
  // The memfd and offset behind a client's mmap of `length` bytes at
  // `offset`; false for a range outside the buffers.
  bool MapTarget(std::size_t length, long offset, int* memfd) const;

  // Whether a dequeue would find a picture now (the ticks taken).
  bool HasPicture();
  bool Streaming() const { return streaming_; }
  bool Unplugged() const { return unplugged_; }
  void Unplug() { unplugged_ = true; }
  const Stats& GetStats() const { return stats_; }
  const Config& GetConfig() const { return config_; }
  // What S_FMT and S_PARM set.
  uint32_t Fourcc() const { return format_.fourcc; }
  uint32_t Width() const { return format_.width; }
  uint32_t Height() const { return format_.height; }
  uint32_t FramesPerSecond() const { return rateNumerator_ != 0 ? rateDenominator_ / rateNumerator_ : 0; }
  uint32_t BufferCount() const { return bufferCount_; }
  // Buffers mapped by the camera itself and memfds open: 0 after the last close.
  int OpenMemfds() const { return memfd_ >= 0 ? 1 : 0; }

 private:
  struct Format {
    uint32_t fourcc, width, height, bytesPerLine, sizeImage;
  };
  std::vector<uint32_t> Fourccs() const;
  const Mode* FindMode(uint32_t fourcc, uint32_t width, uint32_t height) const;
  Format Fit(uint32_t fourcc, uint32_t width, uint32_t height) const;
  void Sync();
  void Fill(uint32_t index, uint32_t sequence);
  const std::vector<uint8_t>& Picture(uint32_t sequence);
  void FreeBuffers();
  int RequestBuffers(int client, void* argument);
  int Dequeue(int client, void* argument);

  Config config_;
  Ticker* ticker_;
  Format format_;
  uint32_t rateNumerator_ = 1, rateDenominator_ = 30;
  int owner_ = -1;  // the client that holds the buffers
  std::vector<bool> nonBlocking_;
  int memfd_ = -1;
  uint8_t* memory_ = nullptr;
  std::size_t bufferLength_ = 0;
  uint32_t bufferCount_ = 0;
  struct Buffer {
    bool queued, done;
    uint32_t bytesUsed, sequence;
  };
  std::vector<Buffer> buffers_;
  std::vector<uint32_t> queue_, done_;
  bool streaming_ = false;
  bool unplugged_ = false;
  uint32_t sequence_ = 0;
  std::vector<std::vector<uint8_t>> pictures_;  // the cycle, in the current format
  Stats stats_{};
};

}  // namespace fakecam
