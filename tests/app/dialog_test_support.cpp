/*
 * Puts the headless dialogs in place for a test's lifetime, finds the records they leave, and
 * reads or removes the registry values the two dialogs store. Snapshot and removal work from the
 * same two name lists, so a value added to a list is covered by both. The record lookups return
 * references into the headless dialogs' own list, so they should be used before the next Reset.
 */
#include "dialog_test_support.h"

#include <gtest/gtest.h>

#include "os/registry.h"
#include "settings/registry_key.h"

namespace hvtest {
namespace {

constexpr const char* kSaverKey = "SOFTWARE\\Halvard\\Halvard Kaleido\\Ricochet";
constexpr const char* kRootKey = "SOFTWARE\\Halvard";
const char* const kSaverValues[] = {
    "Balance/Gain Frequency", "Sleep Mode", "Sleep Mode Delay", "Mute", "Object", "Sensitivity", "Weight",
    "Maximum Speed"};
const char* const kVideoValues[] = {"Capture Device Index", "Capture Driver Name", "WDM Driver Name",
                                    "PixelFormat",          "ResolutionX",         "ResolutionY"};

// Walks down from the registry root one path part at a time, "SOFTWARE" and then "Halvard",
// closing each parent once its child has been tried. A missing key adds nothing to the map, and a
// missing value is skipped.
void Read(const char* path, const char* const* names, std::size_t count,
          std::map<std::string, std::vector<uint8_t>>* out) {
  os::RegistryKey key;
  if (!os::OpenRegistryRoot(os::RegistryAccess::Query, &key)) return;
  std::string rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('\\');
    const std::string part = rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    os::RegistryKey next;
    const bool opened = os::OpenRegistryKey(key, part.c_str(), os::RegistryAccess::Query, &next);
    os::CloseRegistryKey(key);
    if (!opened) return;
    key = next;
  }
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t data[512];
    uint32_t type = 0, size = sizeof data;
    if (os::QueryRegistryValue(key, names[i], &type, data, &size))
      (*out)[std::string(path) + "\\" + names[i]] = std::vector<uint8_t>(data, data + size);
  }
  os::CloseRegistryKey(key);
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> DialogRegistryValues() {
  std::map<std::string, std::vector<uint8_t>> values;
  Read(kSaverKey, kSaverValues, std::size(kSaverValues), &values);
  Read(kRootKey, kVideoValues, std::size(kVideoValues), &values);
  return values;
}

void RemoveDialogRegistryValues() {
  CRegistryKey saver, root;
  saver.SetPath(kSaverKey);
  root.SetPath(kRootKey);
  for (const char* name : kSaverValues) saver.DeleteValue(name);
  for (const char* name : kVideoValues) root.DeleteValue(name);
}

HeadlessDialogsInForce::HeadlessDialogsInForce() {
  os::headless::HeadlessDialogs::Reset();
  os::SetDialogsBackend(&os::headless::HeadlessDialogs::Backend());
}

HeadlessDialogsInForce::~HeadlessDialogsInForce() {
  // Takes the backend out of use before its records are cleared.
  os::SetDialogsBackend(nullptr);
  os::headless::HeadlessDialogs::Reset();
}

const os::headless::HeadlessDialogRecord& LastRecordOf(uint16_t id) {
  static const os::headless::HeadlessDialogRecord kNone;
  const auto& records = os::headless::HeadlessDialogs::Records();
  // Searches from the end, so the newest record with this template wins.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->templateId == id) return *it;
  }
  ADD_FAILURE() << "no record of dialog " << id;
  return kNone;
}

const os::headless::HeadlessDialogRecord& FirstRecord() {
  // Static, so that the reference returned after a failure stays valid.
  static const os::headless::HeadlessDialogRecord kNone;
  const auto& records = os::headless::HeadlessDialogs::Records();
  if (records.empty()) ADD_FAILURE() << "no dialog was recorded";
  return records.empty() ? kNone : records.front();
}

}  // namespace hvtest
