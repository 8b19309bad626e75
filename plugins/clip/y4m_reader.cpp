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
    case os::FileKind::Directory: return "the clip is a directory, not a file";
    case os::FileKind::Fifo: return "the clip is a FIFO, not a regular file";
    case os::FileKind::Device: return "the clip is a device, not a regular file";
    case os::FileKind::Other: return "the clip is not a regular file";
    default: return "the clip cannot be opened";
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
  char line[512];
  size_t length = 0;
  if (!ReadLine(line, sizeof line, &length)) {
    SetReason(reason, reasonSize, readFailed_ ? "the clip cannot be read" : "not a YUV4MPEG2 clip");
    Close();
    return false;
  }
  if (!ParseY4mHeader(line, length, &header_, reason, reasonSize)) {
    Close();
    return false;
  }
  firstFrameOffset_ = position_;
  // The clip must hold at least one whole frame.
  uint8_t* planes = new uint8_t[FrameBytes()];
  const bool whole = ReadFrame(planes);
  delete[] planes;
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
  header_ = Y4mHeader{};
  bufferUsed_ = bufferAt_ = 0;
  position_ = firstFrameOffset_ = openedLength_ = 0;
  frameIndex_ = 0;
  started_ = false;
  readFailed_ = false;
  failure_ = nullptr;
}

bool Y4mReader::Refill(uint8_t* into, size_t size, size_t* got) {
  const long n = os::ReadFile(file_, into, size);
  if (n < 0) readFailed_ = true;
  if (n <= 0) return false;
  *got = static_cast<size_t>(n);
  return true;
}

bool Y4mReader::ReadLine(char* line, size_t size, size_t* length) {
  size_t n = 0;
  for (;;) {
    if (bufferAt_ == bufferUsed_) {
      bufferUsed_ = bufferAt_ = 0;
      if (!Refill(buffer_, sizeof buffer_, &bufferUsed_)) return false;
    }
    const char c = static_cast<char>(buffer_[bufferAt_++]);
    ++position_;
    if (c == '\n') break;
    if (n + 1 >= size) return false;  // too long for a header line
    line[n++] = c;
  }
  line[n] = '\0';
  *length = n;
  return true;
}

bool Y4mReader::ReadExactly(uint8_t* out, size_t length) {
  while (length > 0) {
    if (bufferAt_ == bufferUsed_) {
      // Large reads go straight to the caller's buffer.
      if (length >= sizeof buffer_) {
        size_t got = 0;
        if (!Refill(out, length, &got)) return false;
        out += got;
        length -= got;
        position_ += static_cast<int64_t>(got);
        continue;
      }
      bufferUsed_ = bufferAt_ = 0;
      if (!Refill(buffer_, sizeof buffer_, &bufferUsed_)) return false;
    }
    size_t n = bufferUsed_ - bufferAt_;
    if (n > length) n = length;
    std::memcpy(out, buffer_ + bufferAt_, n);
    bufferAt_ += n;
    out += n;
    length -= n;
    position_ += static_cast<int64_t>(n);
  }
  return true;
}

bool Y4mReader::Rewind() {
  bufferUsed_ = bufferAt_ = 0;
  if (!os::SeekFile(file_, firstFrameOffset_)) return false;
  position_ = firstFrameOffset_;
  started_ = false;
  return true;
}

bool Y4mReader::ReadFrame(uint8_t* planes) {
  char line[512];
  size_t length = 0;
  return ReadLine(line, sizeof line, &length) && IsY4mFrameLine(line, length) && ReadExactly(planes, FrameBytes());
}

bool Y4mReader::NextFrame(uint8_t* planes) {
  if (file_ == os::kInvalidFile || failure_ != nullptr) return false;
  if (ReadFrame(planes)) {
    frameIndex_ = started_ ? frameIndex_ + 1 : 0;
    started_ = true;
    return true;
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
  } else if (!ReadFrame(planes)) {
    failure_ = readFailed_ ? "the clip cannot be read" : "the clip's first frame cannot be read any more";
  }
  if (failure_ != nullptr) return false;
  frameIndex_ = 0;
  started_ = true;
  return true;
}
