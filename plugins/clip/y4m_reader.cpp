#include "clip/y4m_reader.h"

#include <cstdio>
#include <cstring>

namespace {

void SetReason(char* reason, size_t size, const char* text) {
  if (reason != nullptr && size > 0) std::snprintf(reason, size, "%s", text);
}

// A decimal number of at most nine digits.
bool ParseNumber(const char*& p, const char* end, uint32_t* out) {
  uint32_t value = 0;
  int digits = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    if (++digits > 9) return false;
    value = value * 10 + static_cast<uint32_t>(*p++ - '0');
  }
  *out = value;
  return digits > 0;
}

// Why a path that is not a regular file is no clip.
const char* NotAClipFile(os::FileKind kind) {
  switch (kind) {
    case os::FileKind::Directory:
      return "the clip is a directory, not a file";
    case os::FileKind::Fifo:
      return "the clip is a FIFO, not a regular file";
    case os::FileKind::Device:
      return "the clip is a device, not a regular file";
    case os::FileKind::Other:
      return "the clip is not a regular file";
    default:
      return "the clip cannot be opened";
  }
}

}  // namespace

bool ParseY4mHeader(const char* line, size_t length, Y4mHeader* header, char* reason, size_t reasonSize) {
  static const char kMagic[] = "YUV4MPEG2";
  *header = Y4mHeader{};
  if (length < sizeof kMagic - 1 || std::memcmp(line, kMagic, sizeof kMagic - 1) != 0) {
    SetReason(reason, reasonSize, "not a YUV4MPEG2 clip");
    return false;
  }
  const auto malformed = [&]() {
    SetReason(reason, reasonSize, "malformed YUV4MPEG2 header");
    return false;
  };
  const char* p = line + sizeof kMagic - 1;
  const char* end = line + length;
  bool haveWidth = false, haveHeight = false;
  while (p < end) {
    // Fields are a space, a capital letter tag and the tag's value.
    if (*p++ != ' ' || p == end || *p < 'A' || *p > 'Z') return malformed();
    const char tag = *p++;
    const char* fieldEnd = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
    if (fieldEnd == nullptr) fieldEnd = end;
    uint32_t a = 0, b = 0;
    switch (tag) {
      case 'W':
      case 'H':
        if (!ParseNumber(p, fieldEnd, &a) || p != fieldEnd) return malformed();
        (tag == 'W' ? header->width : header->height) = static_cast<int32_t>(a);
        (tag == 'W' ? haveWidth : haveHeight) = true;
        break;
      case 'F':
        if (!ParseNumber(p, fieldEnd, &a) || p >= fieldEnd || *p++ != ':' || !ParseNumber(p, fieldEnd, &b) ||
            p != fieldEnd)
          return malformed();
        header->rateNumerator = a;
        header->rateDenominator = b;
        break;
      case 'I':
        if (fieldEnd - p != 1) return malformed();
        header->interlacing = *p++;
        break;
      case 'C': {
        const size_t n = static_cast<size_t>(fieldEnd - p);
        if (n == 0 || n >= sizeof header->chroma) {
          SetReason(reason, reasonSize, "unsupported chroma format (only 4:2:0 with 8 bits is played)");
          return false;
        }
        std::memcpy(header->chroma, p, n);
        header->chroma[n] = '\0';
        p = fieldEnd;
        break;
      }
      default:  // A (aspect), X (comments) and others: not needed
        p = fieldEnd;
        break;
    }
  }
  if (!haveWidth || !haveHeight || header->width <= 0 || header->height <= 0) {
    SetReason(reason, reasonSize, "the clip's header gives no frame size");
    return false;
  }
  if (header->width > kMaxClipSide || header->height > kMaxClipSide) {
    SetReason(reason, reasonSize, "the clip's frames are too large");
    return false;
  }
  // Between one frame a minute and a thousand a second.
  const uint64_t num = header->rateNumerator, den = header->rateDenominator;
  if (num == 0 || den == 0 || num > 1000u * den || 60u * num < den) {
    SetReason(reason, reasonSize, "the clip's header gives no usable frame rate");
    return false;
  }
  const char* c = header->chroma;
  if (std::strcmp(c, "420jpeg") != 0 && std::strcmp(c, "420") != 0 && std::strcmp(c, "420mpeg2") != 0 &&
      std::strcmp(c, "420paldv") != 0) {
    SetReason(reason, reasonSize, "unsupported chroma format (only 4:2:0 with 8 bits is played)");
    return false;
  }
  if (header->interlacing != 'p' && header->interlacing != 't' && header->interlacing != 'b' &&
      header->interlacing != 'm' && header->interlacing != '?') {
    SetReason(reason, reasonSize, "malformed YUV4MPEG2 header");
    return false;
  }
  return true;
}

bool IsY4mFrameLine(const char* line, size_t length) {
  return length >= 5 && std::memcmp(line, "FRAME", 5) == 0 && (length == 5 || line[5] == ' ');
}

bool Y4mReader::Open(const char* path, char* reason, size_t reasonSize) {
  Close();
  // Only a regular file: a FIFO or a device would make the open or a read
  // wait for ever, never end, or be read only once.
  os::FileKind kind = os::FileKind::Missing;
  file_ = os::OpenRegularFile(path, &kind);
  if (file_ == os::kInvalidFile) {
    SetReason(reason, reasonSize, NotAClipFile(kind));
    return false;
  }
  openedLength_ = os::FileLength(file_);
  if (openedLength_ < 0) {
    SetReason(reason, reasonSize, "the clip cannot be read");
    Close();
    return false;
  }
  char line[kMaxLine];
  size_t length = 0;
  if (!ReadLine(line, &length)) {
    SetReason(reason, reasonSize, readFailed_ ? "the clip cannot be read" : "not a YUV4MPEG2 clip");
    Close();
    return false;
  }
  if (!ParseY4mHeader(line, length, &header_, reason, reasonSize)) {
    Close();
    return false;
  }
  firstFrameOffset_ = position_;
  // The clip must hold at least one whole frame: its line, and its planes
  // within the file's length.
  const bool whole = ReadLine(line, &length) && IsY4mFrameLine(line, length) &&
                     openedLength_ - position_ >= static_cast<int64_t>(FrameBytes());
  bareFirstLine_ = whole && length == kBareFrameLineBytes - 1;
  if (!whole) {
    SetReason(reason, reasonSize, readFailed_ ? "the clip cannot be read" : "the clip holds no whole frame");
    Close();
    return false;
  }
  if (!Rewind()) {
    SetReason(reason, reasonSize, "the clip cannot be rewound");
    Close();
    return false;
  }
  return true;
}

void Y4mReader::Close() {
  if (file_ != os::kInvalidFile) os::CloseFile(file_);
  file_ = os::kInvalidFile;
  frame_.reset();
  header_ = Y4mHeader{};
  position_ = firstFrameOffset_ = openedLength_ = 0;
  bareFirstLine_ = false;
  lineAhead_ = false;
  frameIndex_ = 0;
  started_ = false;
  readFailed_ = false;
  failure_ = nullptr;
}

size_t Y4mReader::Read(uint8_t* out, size_t length) {
  size_t got = 0;
  while (got < length) {
    const long n = os::ReadFile(file_, out + got, length - got);
    if (n < 0) readFailed_ = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  position_ += static_cast<int64_t>(got);
  return got;
}

bool Y4mReader::SeekTo(int64_t offset) {
  if (!os::SeekFile(file_, offset)) return false;
  position_ = offset;
  return true;
}

bool Y4mReader::ReadLine(char* line, size_t* length) {
  // One read of what a line can be; what follows the line is read again.
  const int64_t start = position_;
  const size_t got = Read(reinterpret_cast<uint8_t*>(line), kMaxLine);
  const char* end = static_cast<const char*>(std::memchr(line, '\n', got));
  if (end == nullptr) return false;  // the end, a failed read or a line too long
  const size_t n = static_cast<size_t>(end - line);
  if (n + 1 < got && !SeekTo(start + static_cast<int64_t>(n) + 1)) {
    readFailed_ = true;
    return false;
  }
  line[n] = '\0';
  *length = n;
  return true;
}

bool Y4mReader::Rewind() {
  if (!SeekTo(firstFrameOffset_)) return false;
  lineAhead_ = false;
  started_ = false;
  return true;
}

bool Y4mReader::ReadFrame() {
  if (!lineAhead_) {
    char line[kMaxLine];
    size_t length = 0;
    if (!ReadLine(line, &length) || !IsY4mFrameLine(line, length)) return false;
  }
  lineAhead_ = false;
  // The planes and, when it is a bare one, the next frame's line.
  const size_t planes = FrameBytes();
  const int64_t planesAt = position_;
  const size_t got = Read(frame_.get(), planes + kBareFrameLineBytes);
  if (got < planes) return false;  // the end, a truncated frame or a failed read
  lineAhead_ = got == planes + kBareFrameLineBytes &&
               std::memcmp(frame_.get() + planes, kBareFrameLine, kBareFrameLineBytes) == 0;
  // Anything else after the planes is read again as a line.
  if (!lineAhead_ && got > planes && !SeekTo(planesAt + static_cast<int64_t>(planes))) {
    readFailed_ = true;
    return false;
  }
  return true;
}

bool Y4mReader::AllocateFrame() {
  if (frame_ == nullptr && file_ != os::kInvalidFile) frame_ = NewBuffer<uint8_t>(FrameBytes() + kBareFrameLineBytes);
  return frame_ != nullptr;
}

const uint8_t* Y4mReader::NextFrame() {
  if (file_ == os::kInvalidFile || failure_ != nullptr) return nullptr;
  if (!AllocateFrame()) {
    failure_ = "there is not enough memory for the clip's frames";
    return nullptr;
  }
  if (ReadFrame()) {
    frameIndex_ = started_ ? frameIndex_ + 1 : 0;
    started_ = true;
    return frame_.get();
  }
  // The end, or a truncated or damaged frame: the clip starts again, unless
  // the file could not be read or has been cut short since it was opened.
  const int64_t length = readFailed_ ? -1 : os::FileLength(file_);
  if (length < 0) {
    failure_ = "the clip cannot be read";
  } else if (length < openedLength_) {
    failure_ = "the clip became shorter while it played";
  } else if (!Rewind()) {
    failure_ = "the clip cannot be rewound";
  } else if (!ReadFrame()) {
    failure_ = readFailed_ ? "the clip cannot be read" : "the clip's first frame cannot be read any more";
  }
  if (failure_ != nullptr) return nullptr;
  frameIndex_ = 0;
  started_ = true;
  return frame_.get();
}

uint32_t Y4mReader::FrameCount() {
  if (file_ == os::kInvalidFile) return 0;
  const int64_t length = os::FileLength(file_);
  if (length < 0) return 0;
  const int64_t record = static_cast<int64_t>(kBareFrameLineBytes + FrameBytes());
  const int64_t whole = (length - firstFrameOffset_) / record;
  const int64_t resume = position_;
  uint32_t count = 0;
  if (bareFirstLine_ && whole > 0 && whole <= UINT32_MAX) {
    // Fixed-length frames: the last whole one must begin where they say.
    uint8_t line[kBareFrameLineBytes];
    if (SeekTo(firstFrameOffset_ + (whole - 1) * record) && Read(line, sizeof line) == sizeof line &&
        std::memcmp(line, kBareFrameLine, sizeof line) == 0)
      count = static_cast<uint32_t>(whole);
  }
  if (count == 0) count = WalkFrameLines();
  // Back to where the frames were being read.
  if (!SeekTo(resume)) readFailed_ = true;
  return count;
}

uint32_t Y4mReader::WalkFrameLines() {
  const int64_t length = os::FileLength(file_);
  uint32_t count = 0;
  for (int64_t at = firstFrameOffset_; count < UINT32_MAX && SeekTo(at);) {
    char line[kMaxLine];
    size_t n = 0;
    if (!ReadLine(line, &n) || !IsY4mFrameLine(line, n)) break;
    at = position_ + static_cast<int64_t>(FrameBytes());
    if (at > length) break;  // a truncated last frame
    ++count;
  }
  return count;
}
