#include "common/plugin_skeleton.h"

#include <cstdio>
#include <cstring>

#include "common/frame_pool.h"
#include "common/pixel_writer.h"
#include "os/environment.h"

namespace {

constexpr const char* kSaid = "HV_PLUGIN_SAID";
constexpr std::size_t kMarkLength = 16;  // hex digits of a 64-bit hash
constexpr std::size_t kMostMarks = 64;   // the oldest go beyond these

// FNV-1a over the plug-in's name, a zero and the key.
uint64_t Mark(const char* plugin, const char* key) {
  uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      h ^= static_cast<unsigned char>(text[i]);
      h *= 1099511628211ull;
    }
  };
  mix(plugin, std::strlen(plugin) + 1);
  mix(key, std::strlen(key));
  return h;
}

}  // namespace

int32_t CheckOutputFormat(const VideoFormatBlock* format) {
  if (format == nullptr || ScreenFormBytes(static_cast<PixelFormatType>(format->outputFormat)) == 0)
    return kVideoErrorFormat;
  if (format->outputWidth <= 0 || format->outputHeight <= 0 || format->outputWidth > kMaxPluginFrameSide ||
      format->outputHeight > kMaxPluginFrameSide)
    return kVideoErrorSize;
  return kVideoOk;
}

bool SayOnce(const char* plugin, const char* key, const char* text) {
  char mark[kMarkLength + 1];
  std::snprintf(mark, sizeof mark, "%016llx",
                static_cast<unsigned long long>(Mark(plugin, key != nullptr ? key : text)));
  // The marks said so far, separated by spaces, the newest last.
  char said[kMostMarks * (kMarkLength + 1)] = "";
  os::GetEnvironment(kSaid, said, sizeof said);
  for (const char* at = said; *at != '\0';) {
    const std::size_t length = std::strcspn(at, " ");
    if (length == kMarkLength && std::memcmp(at, mark, kMarkLength) == 0) return false;
    at += length;
    at += std::strspn(at, " ");
  }
  // Room for the new mark: the oldest go first.
  const char* kept = said;
  while (std::strlen(kept) + 1 + kMarkLength >= sizeof said) {
    kept += std::strcspn(kept, " ");
    kept += std::strspn(kept, " ");
  }
  char assignment[sizeof said + 32];
  std::snprintf(assignment, sizeof assignment, "%s=%s%s%s", kSaid, kept, kept[0] != '\0' ? " " : "", mark);
  os::PutEnvironment(assignment);
  std::fprintf(stderr, "%s: %s\n", plugin, text);
  std::fflush(stderr);
  return true;
}
