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
  file_ = os::OpenFile(path, os::OpenMode::Read);
  if (file_ == os::kInvalidFile) {
    SetReason(reason, reasonSize, "the clip cannot be opened");
    return false;
  }
  char line[512];
  size_t length = 0;
  if (!ReadLine(line, sizeof line, &length)) {
    SetReason(reason, reasonSize, "not a YUV4MPEG2 clip");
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
    SetReason(reason, reasonSize, "the clip holds no whole frame");
    Close();
    return false;
  }
  Rewind();
  return true;
}

void Y4mReader::Close() {
  if (file_ != os::kInvalidFile) os::CloseFile(file_);
  file_ = os::kInvalidFile;
  header_ = Y4mHeader{};
  bufferUsed_ = bufferAt_ = 0;
  position_ = firstFrameOffset_ = 0;
  frameIndex_ = 0;
  started_ = false;
}

bool Y4mReader::ReadLine(char* line, size_t size, size_t* length) {
  size_t n = 0;
  for (;;) {
    if (bufferAt_ == bufferUsed_) {
      const long got = os::ReadFile(file_, buffer_, sizeof buffer_);
      if (got <= 0) return false;
      bufferUsed_ = static_cast<size_t>(got);
      bufferAt_ = 0;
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
        const long got = os::ReadFile(file_, out, length);
        if (got <= 0) return false;
        out += got;
        length -= static_cast<size_t>(got);
        position_ += got;
        continue;
      }
      const long got = os::ReadFile(file_, buffer_, sizeof buffer_);
      if (got <= 0) return false;
      bufferUsed_ = static_cast<size_t>(got);
      bufferAt_ = 0;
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
  if (file_ == os::kInvalidFile) return false;
  if (ReadFrame(planes)) {
    frameIndex_ = started_ ? frameIndex_ + 1 : 0;
    started_ = true;
    return true;
  }
  // The end, or a truncated or damaged frame: the clip starts again.
  if (!Rewind() || !ReadFrame(planes)) return false;
  frameIndex_ = 0;
  started_ = true;
  return true;
}
