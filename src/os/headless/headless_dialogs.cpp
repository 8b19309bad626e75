#include "os/headless/headless_dialogs.h"

#include <cstring>
#include <string>

#include "os/environment.h"
#include "os/files.h"

namespace os::headless {
namespace {

int gCount = 0;
char gLastText[1024] = "";
char gLastCaption[256] = "";
uint32_t gLastStyle = 0;

void Keep(char* out, std::size_t size, const char* text) {
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = '\0';
}

void AppendEscaped(std::string& line, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '\\': line += "\\\\"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      default: line.push_back(*p);
    }
  }
}

int HeadlessMessageBox(HWND, const char* text, const char* caption, uint32_t style) {
  ++gCount;
  Keep(gLastText, sizeof gLastText, text);
  Keep(gLastCaption, sizeof gLastCaption, caption != nullptr ? caption : "");
  gLastStyle = style;
  char path[1024];
  if (GetEnvironment("HV_MESSAGE_LOG", path, sizeof path) && path[0] != '\0') {
    std::string line;
    AppendEscaped(line, caption != nullptr ? caption : "");
    line.push_back('\t');
    AppendEscaped(line, text);
    line.push_back('\n');
    const FileHandle file = OpenFile(path, OpenMode::ReadWriteAppend);
    WriteFile(file, line.data(), line.size());
    CloseFile(file);
  }
  return kMessageBoxAnswerOk;
}

const DialogsBackend kHeadlessDialogs = {"headless", HeadlessMessageBox};

}  // namespace

const DialogsBackend& HeadlessDialogs::Backend() { return kHeadlessDialogs; }
int HeadlessDialogs::Count() { return gCount; }
const char* HeadlessDialogs::LastText() { return gLastText; }
const char* HeadlessDialogs::LastCaption() { return gLastCaption; }
uint32_t HeadlessDialogs::LastStyle() { return gLastStyle; }

void HeadlessDialogs::Reset() {
  gCount = 0;
  gLastText[0] = '\0';
  gLastCaption[0] = '\0';
  gLastStyle = 0;
}

}  // namespace os::headless
