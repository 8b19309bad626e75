// The configure dialog: the flying object, the motion sensitivity, the
// weight and the maximum speed, the pack's four common values (mute, sleep
// mode and its delay, the balance/gain frequency), the video setup button
// and four help buttons. Nothing reaches the settings before OK.
//
// The template (GetConfigDialogID of the localization library) holds OK 1,
// Cancel 2, the object list 1000, the trackbars 1001 (sensitivity), 1002
// (weight) and 1013 (maximum speed), the video setup button 1006, the delay
// up-down 1007 with its entry 1008, the frequency up-down 1009, the sleep
// check box 1011, the mute check box 1012 and the help buttons 1014 to 1017.
#pragma once

#include <cstdint>

#include "os/types.h"
#include "saver/saver_settings.h"

// What every saver's configure dialog shares: the common values, the help
// buttons and the video setup button.
class CCommonConfigDialog {
 public:
  // Runs the video setup dialog, owned by the active window (the
  // configure dialog), and saves its settings when it is accepted.
  using VideoSetupFn = int (*)();

  explicit CCommonConfigDialog(VideoSetupFn videoSetup) : videoSetup_(videoSetup) {}

  // Slot 0: fetches the controls and sets them from the settings
  // (WM_INITDIALOG). Must be replaced; the saver's class ends with
  // InitCommon.
  virtual void Init(HWND window) = 0;
  // Slot 1: the frequency up-down, the mute and sleep check boxes and the
  // delay up-down of the saver's template. Must be replaced.
  virtual void GetCommonControls(HWND* frequency, HWND* muteBox, HWND* sleepBox, HWND* delay) = 0;
  // Slot 2: stores the controls into the settings (after OK). The default
  // stores the four common values; a saver's class adds its own first.
  virtual void SaveControls();
  // Slot 3: the sleep check box (enables the delay and control 1008 with it),
  // the video setup button 1006 and the help buttons 1014 to 1017; non-zero
  // when it handled the command. The default is enough for most savers.
  virtual int OnCommand(uintptr_t command, intptr_t control);

  HWND dialog = nullptr;
  HWND frequencySpin = nullptr, muteCheck = nullptr, sleepCheck = nullptr, delaySpin = nullptr;
  CCommonSettings* settings = nullptr;  // not owned

 protected:
  ~CCommonConfigDialog() = default;
  // The common part of Init: the four controls from the settings, the delay
  // enabled with the sleep box, the dialog placed on the active window.
  void InitCommon(CCommonSettings* common);
  void EnableDelay();

 private:
  VideoSetupFn videoSetup_;
};

// Ricochet's configure dialog.
class CConfigDialog : public CCommonConfigDialog {
 public:
  CConfigDialog(CSaverSettings* saver, VideoSetupFn videoSetup);
  ~CConfigDialog() = default;

  void Init(HWND window) override;
  void GetCommonControls(HWND* frequency, HWND* muteBox, HWND* sleepBox, HWND* delay) override;
  void SaveControls() override;

  HWND sensitivityBar = nullptr, weightBar = nullptr, speedBar = nullptr, objectList = nullptr;
  CSaverSettings* saverSettings;  // not owned; the same object as settings
};

// The dialog procedure (os::DialogProcedure).
intptr_t ConfigDialogProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Runs the modal dialog from the localization library's template for
// `templateId`, owned by the active window: 1 when it ended with OK, else 0.
int RunConfigDialog(CCommonConfigDialog* dialog, int templateId);
