// What the configure and video setup dialog tests share: the headless
// dialogs in force with a clean record, and the registry values of both
// dialogs read back as they stand.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "os/dialogs.h"
#include "os/headless/headless_dialogs.h"

namespace hvtest {

// Every value the two dialogs write (the saver's eight under its key, the
// camera's six under the root): name -> raw bytes, missing ones absent.
std::map<std::string, std::vector<uint8_t>> DialogRegistryValues();
// Removes all of them.
void RemoveDialogRegistryValues();

// The headless dialogs for this module, with nothing recorded, until the end.
class HeadlessDialogsInForce {
 public:
  HeadlessDialogsInForce();
  ~HeadlessDialogsInForce();
};

// The last record of template `id` (the one kept at its end when nothing
// was recorded later); fails the test when there is none.
const os::headless::HeadlessDialogRecord& LastRecordOf(uint16_t id);
// The first record; fails the test when there is none.
const os::headless::HeadlessDialogRecord& FirstRecord();

}  // namespace hvtest
