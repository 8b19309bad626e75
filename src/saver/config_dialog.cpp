/*
 * Shows the settings in a modal dialog and writes them back on OK. RunConfigDialog hands the
 * dialog object to ConfigDialogProc through the initialization message, and the procedure keeps it
 * in gCurrent for the messages that follow. Commands go to the object first, and what it leaves
 * unhandled can end the dialog. The base class deals with the common controls through handles the
 * derived class supplies, so the window must be stored before the common part runs.
 */
#include "saver/config_dialog.h"

#include "dialogs/dialog_controls.h"
#include "dialogs/help.h"
#include "localization/localization.h"
#include "os/dialogs.h"
#include "settings/registry_key.h"
#include "settings/text.h"

namespace {

enum ControlId : int {
  kObjectList = 1000,
  kSensitivityBar = 1001,
  kWeightBar = 1002,
  kVideoSetupButton = 1006,
  kDelaySpin = 1007,
  kDelayEntry = 1008,
  kFrequencySpin = 1009,
  kSleepCheck = 1011,
  kMuteCheck = 1012,
  kSpeedBar = 1013,
  kFirstHelpButton = 1014,
  kLastHelpButton = 1017,
};

// The dialog being shown.
CCommonConfigDialog* gCurrent = nullptr;

bool IsHelpButton(int id) { return id >= kFirstHelpButton && id <= kLastHelpButton; }

void Help(HWND window, uint32_t command, uintptr_t data) {
  char path[kHelpPathSize];
  GetHelpFilePath(path, sizeof path);
  ShowHelp(window, path, command, data);
}

// The range is set before the position because a trackbar holds its position within its range: a
// sensitivity of 80 shows as 75, and OK then stores 75.
void SetUpBar(HWND bar, int min, int max, int ticks, int value) {
  TrackbarSetRangeMin(bar, min, 1);
  TrackbarSetRangeMax(bar, max, 1);
  TrackbarSetTicFreq(bar, ticks);
  TrackbarSetLineSize(bar, 5);
  TrackbarSetPos(bar, value, 1);
}

}  // namespace

void CCommonConfigDialog::InitCommon(CCommonSettings* common) {
  settings = common;
  GetCommonControls(&frequencySpin, &muteCheck, &sleepCheck, &delaySpin);
  // The upper bound comes first here, unlike in SetUpBar.
  SpinSetRange(frequencySpin, 600, 10);
  SpinSetPos(frequencySpin, settings->balanceGainFrequency);
  SetCheck(muteCheck, settings->mute);
  SetCheck(sleepCheck, settings->sleepMode);
  SpinSetRange(delaySpin, 60, 1);
  SpinSetPos(delaySpin, settings->sleepModeDelay);
  // Reads the sleep box, so it must follow the line that sets the box.
  EnableDelay();
  PlaceAtActiveWindow(dialog);
}

void CCommonConfigDialog::EnableDelay() {
  const bool on = IsChecked(sleepCheck) != 0;
  os::EnableDialogWindow(delaySpin, on);
  os::EnableDialogWindow(os::DialogItem(dialog, kDelayEntry), on);
}

void CCommonConfigDialog::SaveControls() {
  // Only the low 16 bits hold the position; a Windows up-down control reports an error in the bits
  // above.
  settings->balanceGainFrequency = static_cast<uint16_t>(SpinGetPos(frequencySpin) & 0xFFFF);
  settings->mute = IsChecked(muteCheck) != 0 ? 1 : 0;
  settings->sleepMode = IsChecked(sleepCheck) != 0 ? 1 : 0;
  settings->sleepModeDelay = static_cast<uint16_t>(SpinGetPos(delaySpin) & 0xFFFF);
}

int CCommonConfigDialog::OnCommand(uintptr_t command, intptr_t control) {
  const int id = static_cast<int>(command & 0xFFFF);
  // The number is taken from the control that GetCommonControls supplied, so this test follows the
  // derived class's choice of sleep box.
  if (id == os::ControlId(sleepCheck)) {
    EnableDelay();
    return 1;
  }
  if (id == kVideoSetupButton) {
    if (videoSetup_ != nullptr) videoSetup_();
    return 1;
  }
  if (IsHelpButton(id)) {
    // For a button, the second message value is its window handle, and the help topic is the
    // context number attached to that window.
    Help(dialog, os::kHelpContext, os::ContextHelpId(reinterpret_cast<HWND>(control)));
    return 1;
  }
  // Zero passes the command on, which is how OK and Cancel reach the dialog procedure.
  return 0;
}

CConfigDialog::CConfigDialog(CSaverSettings* saver, VideoSetupFn videoSetup)
    : CCommonConfigDialog(videoSetup), saverSettings(saver) {
  settings = saver;
}

void CConfigDialog::Init(HWND window) {
  // GetCommonControls looks its controls up in this window, so it has to be set before InitCommon.
  dialog = window;
  sensitivityBar = os::DialogItem(window, kSensitivityBar);
  weightBar = os::DialogItem(window, kWeightBar);
  speedBar = os::DialogItem(window, kSpeedBar);
  objectList = os::DialogItem(window, kObjectList);
  SetUpBar(sensitivityBar, 25, 75, 5, saverSettings->sensitivity);
  SetUpBar(weightBar, 0, 100, 10, saverSettings->weight);
  SetUpBar(speedBar, 0, 100, 10, saverSettings->maximumSpeed);
  for (const ObjectTableRow& row : kObjectTable) {
    char name[256];
    GetString(row.textId, name, sizeof name);
    ComboAddString(objectList, name);
  }
  char chosen[128];
  BoundedCopy(chosen, sizeof chosen, saverSettings->objectName);
  // The setting holds the text shown in the list, not a row number, so the names must already be
  // added for the selection to find it.
  ComboSelectString(objectList, chosen);
  InitCommon(saverSettings);
}

void CConfigDialog::GetCommonControls(HWND* frequency, HWND* muteBox, HWND* sleepBox, HWND* delay) {
  *frequency = os::DialogItem(dialog, kFrequencySpin);
  *muteBox = os::DialogItem(dialog, kMuteCheck);
  *sleepBox = os::DialogItem(dialog, kSleepCheck);
  *delay = os::DialogItem(dialog, kDelaySpin);
}

void CConfigDialog::SaveControls() {
  saverSettings->sensitivity = static_cast<uint16_t>(TrackbarGetPos(sensitivityBar));
  saverSettings->weight = static_cast<uint16_t>(TrackbarGetPos(weightBar));
  saverSettings->maximumSpeed = static_cast<uint16_t>(TrackbarGetPos(speedBar));
  char name[128];
  ComboGetSelectedText(objectList, name, sizeof name);
  BoundedCopy(saverSettings->objectName, sizeof saverSettings->objectName, name);
  // The base class stores the four common values; without this call they would be lost on OK.
  CCommonConfigDialog::SaveControls();
}

intptr_t ConfigDialogProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case os::kWmInitDialog:
      gCurrent = reinterpret_cast<CCommonConfigDialog*>(lParam);
      if (gCurrent != nullptr) gCurrent->Init(window);
      return 1;
    case os::kWmCommand: {
      // The object is asked before OK and Cancel are looked at, so an override of OnCommand can
      // take those over as well.
      if (gCurrent != nullptr && gCurrent->OnCommand(wParam, lParam) != 0) return 1;
      const int id = static_cast<int>(wParam & 0xFFFF);
      if (id == os::kIdOk) {
        Help(window, os::kHelpQuit, 0);
        os::EndDialogBox(window, 1);
        // Ending a Windows dialog only marks it to close once the procedure returns, so the
        // controls still exist and can be read here.
        if (gCurrent != nullptr) gCurrent->SaveControls();
        return 1;
      }
      if (id == os::kIdCancel) {
        Help(window, os::kHelpQuit, 0);
        // Cancel stores nothing, so the settings keep the values they had when the dialog opened.
        os::EndDialogBox(window, 0);
        return 1;
      }
      return 0;
    }
    case os::kWmHelp: {
      const auto* info = reinterpret_cast<const os::HelpInfo*>(lParam);
      if (info == nullptr || os::ContextHelpId(info->item) == 0) return 1;
      // Windows help expects pairs of control number and help topic, closed by a pair of zeros.
      const uint32_t ids[4] = {static_cast<uint32_t>(info->controlId), static_cast<uint32_t>(info->contextId), 0, 0};
      // Help buttons show no popup for themselves; pressing one opens its topic through OnCommand.
      if (info->contextType == os::kHelpInfoWindow && IsHelpButton(os::ControlId(info->item))) return 1;
      Help(info->item, os::kHelpWmHelp, reinterpret_cast<uintptr_t>(ids));
      return 1;
    }
    case os::kWmContextMenu: {
      const HWND clicked = reinterpret_cast<HWND>(wParam);
      const uint32_t helpId = os::ContextHelpId(clicked);
      if (helpId == 0) return 1;
      char text[64];
      GetString(kTextHelpMenuItem, text, sizeof text);
      const os::PopupMenuItem item{1, text};
      // The screen position is packed with x in the low half: 0x012C0064 means x 100 and y 300.
      const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
      const int32_t y = static_cast<int32_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
      // The menu answers with the number of the chosen item, here 1; any other answer opens no
      // help.
      if (os::ShowPopupMenu(clicked, &item, 1, x, y) == 1 && !IsHelpButton(os::ControlId(clicked))) {
        const uint32_t ids[4] = {static_cast<uint32_t>(os::ControlId(clicked)), helpId, 0, 0};
        Help(clicked, os::kHelpWmHelp, reinterpret_cast<uintptr_t>(ids));
      }
      return 1;
    }
    default:
      return 0;
  }
}

int RunConfigDialog(CCommonConfigDialog* dialog, int templateId) {
  const intptr_t result = os::RunDialogBox(GetLocaleDLLInstance(), static_cast<uint16_t>(templateId & 0xFFFF),
                                           os::ActiveWindow(), ConfigDialogProc, reinterpret_cast<intptr_t>(dialog));
  // The dialog object belongs to the caller and may be gone after this, so the pointer must not
  // outlast the modal run.
  gCurrent = nullptr;
  // Cancel gives 0 and a dialog that could not be opened gives no positive result, so both count
  // as not accepted.
  return result > 0 ? 1 : 0;
}
