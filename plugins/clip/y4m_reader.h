// Reads YUV4MPEG2 clips (4:2:0, 8 bits per sample) frame by frame, looping
// at the end. A truncated last frame ends the clip at the last whole frame.
// Clips are regular files: a file that becomes shorter than it was when it
// was opened, or that cannot be read or rewound, ends the clip for good.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/owned_buffer.h"
#include "os/files.h"

struct Y4mHeader {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rateNumerator = 0;  // frames per second = numerator / denominator
  uint32_t rateDenominator = 0;
  char interlacing = 'p';       // p, t, b or m ('?' when unknown)
  char chroma[16] = "420jpeg";  // the C tag as given (420jpeg when absent)
};

// The largest clip side we read; bounds every allocation a header can ask for.
constexpr int32_t kMaxClipSide = 4096;
// The longest clip path the clip plug-in takes (and so the replay).
constexpr size_t kMaxClipPath = 511;

// Parses the header line (without its line feed). False with a one-line
// reason for anything but a 4:2:0 8-bit clip of a sensible size and rate.
bool ParseY4mHeader(const char* line, size_t length, Y4mHeader* header, char* reason, size_t reasonSize);

// True for a frame header line ("FRAME", optionally followed by a space and parameters).
bool IsY4mFrameLine(const char* line, size_t length);

class Y4mReader {
 public:
  Y4mReader() = default;
  ~Y4mReader() { Close(); }
  Y4mReader(const Y4mReader&) = delete;
  Y4mReader& operator=(const Y4mReader&) = delete;

  // Opens a clip and checks that it is a regular file, its header and that
  // it holds at least one whole frame. False with a one-line reason otherwise.
  bool Open(const char* path, char* reason, size_t reasonSize);
  void Close();

  const Y4mHeader& Header() const { return header_; }
  size_t LumaBytes() const { return static_cast<size_t>(header_.width) * header_.height; }
  int32_t ChromaWidth() const { return (header_.width + 1) / 2; }
  int32_t ChromaHeight() const { return (header_.height + 1) / 2; }
  size_t ChromaBytes() const { return static_cast<size_t>(ChromaWidth()) * ChromaHeight(); }
  size_t FrameBytes() const { return LumaBytes() + 2 * ChromaBytes(); }

  // The whole frames one playing of the clip gives, as the file is now (0
  // when it cannot be told). Where every frame line is a bare "FRAME" (the
  // first and the last whole frame say so) it follows from the file's
  // length; otherwise each frame line is read in turn, the planes skipped.
  // NextFrame goes on from where it was.
  uint32_t FrameCount();

  // Reads the next whole frame; after the last whole frame the clip starts
  // again. Returns its planes (Y, then U, then V, FrameBytes() in all),
  // which stay valid until the next call or Close. In the steady state that
  // is one read straight into the planes, which also takes the next frame's
  // line. Null when the clip cannot go on: a read fails, the file has
  // become shorter than it was when opened, the rewind fails, not even the
  // first frame can be read any more or there is no memory for a frame.
  // From then on it stays null; Failure() says why.
  const uint8_t* NextFrame();
  // Makes the room for a frame's planes now rather than at the first
  // NextFrame; false when there is no memory for it.
  bool AllocateFrame();
  // Index of the frame NextFrame returned last (0 = the first of the clip).
  uint32_t FrameIndex() const { return frameIndex_; }
  // Why NextFrame returned null (a one-line reason), else "".
  const char* Failure() const { return failure_ != nullptr ? failure_ : ""; }

 private:
  // The longest header or frame line taken, with its line feed.
  static constexpr size_t kMaxLine = 512;
  // A frame line without parameters, as read ahead after the planes.
  static constexpr char kBareFrameLine[] = "FRAME\n";
  static constexpr size_t kBareFrameLineBytes = sizeof kBareFrameLine - 1;

  // Reads up to `length` bytes from the position on; the bytes got (fewer
  // only at the end of the file or when a read failed).
  size_t Read(uint8_t* out, size_t length);
  // Reads the line at the position (without its line feed) and leaves the
  // position just after it; false at the end, for a line too long or when
  // the read failed.
  bool ReadLine(char* line, size_t* length);
  bool SeekTo(int64_t offset);
  bool Rewind();
  bool ReadFrame();
  uint32_t WalkFrameLines();

  os::FileHandle file_ = os::kInvalidFile;
  Y4mHeader header_;
  int64_t openedLength_ = 0;  // the file's length when it was opened
  int64_t firstFrameOffset_ = 0;
  bool bareFirstLine_ = false;  // the first frame's line is "FRAME"
  bool readFailed_ = false;     // a read returned an error (not the end)
  const char* failure_ = nullptr;
  int64_t position_ = 0;  // of the next byte a read gives
  // The next frame's line was read with the last planes: the position is
  // at that frame's planes.
  bool lineAhead_ = false;
  uint32_t frameIndex_ = 0;
  bool started_ = false;
  // One frame's planes and room for the next frame's bare line; made at
  // the first NextFrame (or AllocateFrame).
  OwnedBuffer<uint8_t> frame_;
};
