/*
 * Answers a help request by one of two routes. When the named help file exists, the request goes
 * unchanged to the help viewer; otherwise it is reduced to a context id, the HTML help file is
 * located, and a file: URL carrying the topic's anchor is opened as a document. ShowHelp runs
 * these steps in that order and gives up with 0 at the first that fails. The topic table is
 * constant, so no state passes from one request to the next.
 */
#include "dialogs/help.h"

#include <cstring>
#include <string>

#include "dialogs/help_ids.h"
#include "os/dialogs.h"
#include "os/files.h"
#include "os/libraries.h"

namespace {

struct Topic {
  uint32_t contextId;
  const char* anchor;
};

constexpr Topic kTopics[] = {
    {HV_HELP_CONFIGURE_DIALOG, "configure"},
    {HV_HELP_OBJECT, "object"},
    {HV_HELP_SENSITIVITY, "sensitivity"},
    {HV_HELP_WEIGHT, "weight"},
    {HV_HELP_MAXIMUM_SPEED, "maximum-speed"},
    {HV_HELP_VIDEO_SETUP_BUTTON, "video-setup-button"},
    {HV_HELP_BALANCE_GAIN, "balance-gain"},
    {HV_HELP_MUTE, "mute"},
    {HV_HELP_SLEEP_MODE, "sleep-mode"},
    {HV_HELP_SLEEP_DELAY, "sleep-delay"},
    {HV_HELP_OBJECT_GROUP, "about-the-object"},
    {HV_HELP_MOTION_GROUP, "about-motion"},
    {HV_HELP_CAMERA_GROUP, "about-the-camera"},
    {HV_HELP_SOUND_SLEEP_GROUP, "about-sound-and-sleep"},
    {HV_HELP_OK, "configure-ok"},
    {HV_HELP_CANCEL, "configure-cancel"},
    {HV_HELP_VIDEO_SETUP_DIALOG, "video-setup"},
    {HV_HELP_CAMERA_LIST, "camera-list"},
    {HV_HELP_FRAME_RATE, "frame-rate"},
    {HV_HELP_DISPLAY_DIALOG, "display-dialog"},
    {HV_HELP_FORMAT_DIALOG, "format-dialog"},
    {HV_HELP_SOURCE_DIALOG, "source-dialog"},
    {HV_HELP_VIDEO_OK, "video-ok"},
    {HV_HELP_VIDEO_CANCEL, "video-cancel"},
};

constexpr char kHtmlName[] = "Kaleido.html";

// The directory part of a path, with its separator ("" when it has none).
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  // The separator is kept so that a file name can be appended directly: "C:\Saver\Kaleido.HLP"
  // gives "C:\Saver\".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The HTML help file: beside the help file's place, else beside this module.
std::string FindHtmlHelp(const char* helpFile) {
  std::string besideHelp = DirectoryOf(helpFile) + kHtmlName;
  // A help file named without a directory gives just "Kaleido.html" here; the absolute-path test
  // rejects it, so the current directory is not searched.
  if (os::IsAbsolutePath(besideHelp.c_str()) && os::FileExists(besideHelp.c_str())) return besideHelp;
  char self[1024];
  if (os::ModuleFilePath(os::ThisModule(), self, sizeof self) != 0) {
    std::string besideModule = DirectoryOf(self) + kHtmlName;
    if (os::FileExists(besideModule.c_str())) return besideModule;
  }
  return "";
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '/' || c == ':';
}

}  // namespace

const char* HelpTopicAnchor(uint32_t contextId) {
  for (const Topic& topic : kTopics) {
    if (topic.contextId == contextId) return topic.anchor;
  }
  return nullptr;
}

bool HelpTopicUrl(const char* path, uint32_t contextId, char* out, std::size_t size) {
  if (path == nullptr || out == nullptr || size == 0) return false;
  std::string url = "file://";
  // A drive path (C:\...) gets the root slash a file: URL puts before it.
  if (path[0] != '/' && path[0] != '\\') url += '/';
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = path; *p != '\0'; ++p) {
    // Unsigned, so that a byte of 0x80 or more still gives two indexes in 0..15 below: 0xE9
    // becomes "%E9".
    const unsigned char c = static_cast<unsigned char>(*p == '\\' ? '/' : *p);
    if (Unreserved(c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  if (const char* anchor = HelpTopicAnchor(contextId)) {
    url += '#';
    url += anchor;
  }
  // The terminator counts too: a buffer of 2048 takes at most 2047 characters. On failure nothing
  // is written to out.
  if (url.size() + 1 > size) return false;
  std::memcpy(out, url.c_str(), url.size() + 1);
  return true;
}

int ShowHelp(HWND window, const char* helpFile, uint32_t command, uintptr_t data) {
  if (helpFile == nullptr) return 0;
  if (os::FileExists(helpFile)) return os::AskHelpViewer(window, helpFile, command, data) ? 1 : 0;
  uint32_t contextId = 0;
  switch (command) {
    case os::kHelpContext:
      contextId = static_cast<uint32_t>(data);
      break;
    case os::kHelpWmHelp:
      if (data == 0) return 0;
      // The list holds pairs of control id and context id, so element 1 is the context id of the
      // first pair.
      contextId = reinterpret_cast<const uint32_t*>(data)[1];
      break;
    default:
      return 0;  // kHelpQuit: the system's viewer stays open
  }
  const std::string html = FindHtmlHelp(helpFile);
  if (html.empty()) return 0;
  char url[2048];
  // An id without a topic is no failure: the URL then has no anchor and the HTML file opens
  // without one.
  if (!HelpTopicUrl(html.c_str(), contextId, url, sizeof url)) return 0;
  return os::OpenDocument(url) ? 1 : 0;
}
