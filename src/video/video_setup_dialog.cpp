/*
 * Runs the modal dialog in which a camera is picked and tried out. RunVideoSetupDialog passes the
 * state as creation parameter; the procedure keeps it in gState from the init message until the
 * dialog has returned, and hands commands to OnCommand. List items point at records owned by the
 * state's device list, and a change of selection swaps the preview for one of the new record. On
 * OK the preview's format goes into the selected record first, and from there the whole record is
 * copied to the application's settings.
 */
#include "video/video_setup_dialog.h"

#include <new>

#include "dialogs/dialog_controls.h"
#include "dialogs/help.h"
#include "localization/localization.h"
#include "os/dialogs.h"
#include "settings/registry_key.h"

namespace {

// 1 and 2 are the ids Windows itself uses for OK and Cancel, so Escape arrives as kCancel.
enum ControlId : int {
  kOk = 1,
  kCancel = 2,
  kDisplayButton = 1000,
  kSourceButton = 1001,
  kHelpButton = 1002,
  kFormatButton = 1003,
  kDeviceList = 1004,
  kFrameRateText = 1017,
};

// The dialog being shown (one at a time).
VideoSetupDialogState* gState = nullptr;

void Warn(HWND dialog, uint32_t textId) {
  char text[1024];
  char caption[256];
  GetString(textId, text, sizeof text);
  GetString(kTextVideoSetupCaption, caption, sizeof caption);
  os::ShowMessageBox(dialog, text, caption, os::kMessageBoxIconWarning);
}

void Help(HWND window, uint32_t command, uintptr_t data) {
  char path[kHelpPathSize];
  GetHelpFilePath(path, sizeof path);
  ShowHelp(window, path, command, data);
}

// The record an item carries; null for none.
VideoSettings* RecordOf(HWND list, int index) {
  // A combo box answers with a negative index when nothing is selected.
  if (index < 0) return nullptr;
  const intptr_t data = ComboGetItemData(list, index);
  return data == 0 || data == os::kComboError ? nullptr : reinterpret_cast<VideoSettings*>(data);
}

void FreeRecords(VideoSetupDialogState* state) {
  const int count = ComboGetCount(state->deviceList);
  // The items lose their pointers before the records go, so RecordOf answers null from here on
  // instead of a freed record.
  for (int i = 0; i < count; ++i) ComboSetItemData(state->deviceList, i, 0);
  state->devices.Clear();
}

void FreePreview(VideoSetupDialogState* state) {
  if (state->preview == nullptr) return;
  // Destroy needs the object, so it runs before the reset; with preview null afterwards, a second
  // call does nothing.
  state->preview->Destroy();
  state->preview.reset();
}

// A preview of `settings` on the dialog, or null when its device cannot be opened.
std::unique_ptr<CCaptureWindow> OpenPreview(VideoSetupDialogState* state, VideoSettings* settings) {
  std::unique_ptr<CCaptureWindow> preview(new (std::nothrow) CCaptureWindow(state->instance, settings));
  // When Create fails, the unique_ptr deletes the object on return, so the state never holds a
  // preview that did not open.
  if (preview == nullptr || preview->Create(state->dialog) == 0) return nullptr;
  return preview;
}

void StartPumpWhenPolled(VideoSetupDialogState* state) {
  if (state->preview != nullptr && state->preview->IsPolled())
    os::StartDialogTimer(state->dialog, kPreviewPumpTimer, kPreviewPumpMs);
}

// Works from the driver's present dialogs and picture size, so it has to run again after either
// changes. Without a preview the picture counts as 0 x 0 and the three driver buttons are hidden.
void LayOut(VideoSetupDialogState* state) {
  const HWND dialog = state->dialog;
  CCaptureWindow* preview = state->preview.get();
  // 1. The preview under the list, as far below it as the list is from the left.
  os::WindowRectangle list{};
  os::DialogWindowRect(state->deviceList, &list);
  os::DialogPoint corner{list.left, list.bottom};
  // Window rectangles are in screen coordinates, child positions in client ones. lx becomes the
  // left margin, ly the list's lower edge.
  os::DialogScreenToClient(dialog, &corner);
  const int lx = corner.x, ly = corner.y;
  Resolution shown{0, 0};
  if (preview != nullptr) {
    preview->MoveTo(lx, ly + lx);
    shown = preview->GetImageSize();
  }
  // 2. The driver's dialogs.
  int hasFormat = 0, hasSource = 0, hasDisplay = 0;
  if (preview != nullptr) preview->GetDriverCaps(&hasFormat, &hasSource, &hasDisplay);
  // The sum is a number of buttons only as long as each flag is 0 or 1.
  const int n = hasFormat + hasSource + hasDisplay;
  // 3. The buttons' size.
  os::WindowRectangle button{};
  os::DialogWindowRect(os::DialogItem(dialog, kDisplayButton), &button);
  const int bh = button.bottom - button.top, bw = button.right - button.left;
  // 4, 5. The client area the buttons and the preview need.
  int height = (n + 3) * bh + 24;
  if (n != 0) height = static_cast<uint16_t>(height + 4 * n + 10);
  // The picture has lx above and below it; the taller of the two columns decides.
  const int besidePreview = ly + lx + shown.height + lx;
  if (besidePreview > height) height = besidePreview;
  const int listWidth = list.right - list.left;
  // From the left: margin lx, the wider of picture and list, 8 between, the buttons, 8 at the
  // right.
  const int width = (shown.width > listWidth ? shown.width : listWidth) + bw + lx + 16;
  // 6. The dialog at that size, its corner where it is.
  os::WindowRectangle outer{0, 0, width, height};
  // Turns the client area into the outer window with its frame and caption. Left and top move as
  // well, hence the differences in the call below.
  os::AdjustDialogWindowRect(&outer, os::kStyleCaption, false);
  os::WindowRectangle where{};
  os::DialogWindowRect(dialog, &where);
  os::MoveDialogWindow(dialog, where.left, where.top, outer.right - outer.left, outer.bottom - outer.top, true);
  // 7. The buttons in a column at the right.
  const int x = width - bw - 8;
  int y = 8;
  os::MoveDialogWindow(os::DialogItem(dialog, kOk), x, y, bw, bh, true);
  y += bh + 4;
  os::MoveDialogWindow(os::DialogItem(dialog, kCancel), x, y, bw, bh, true);
  y += bh + 4;
  os::MoveDialogWindow(os::DialogItem(dialog, kHelpButton), x, y, bw, bh, true);
  int gap = 14;
  const struct {
    int id;
    int has;
  } driverButtons[] = {{kDisplayButton, hasDisplay}, {kFormatButton, hasFormat}, {kSourceButton, hasSource}};
  // A button that is left out takes no room: y advances only for a shown one, and the gap drops
  // from 14 to 4 after the first.
  for (const auto& b : driverButtons) {
    const HWND control = os::DialogItem(dialog, b.id);
    // 8. Only the dialogs the driver has.
    if (b.has != 0) {
      y += bh + gap;
      gap = 4;
      os::MoveDialogWindow(control, x, y, bw, bh, true);
    }
    os::ShowDialogWindow(control, b.has != 0);
  }
}

void Initialise(VideoSetupDialogState* state, HWND dialog) {
  state->dialog = dialog;
  // 1. The devices.
  state->deviceList = os::DialogItem(dialog, kDeviceList);
  state->devices.Clear();
  ListCaptureDevices(&state->devices);
  for (int i = 0; i < state->devices.Count(); ++i) {
    // The record is attached at the index the box returns, not at i, because a sorted box may put
    // the text elsewhere. An item points into state->devices, which must not change while the list
    // is in use.
    const int index = ComboAddString(state->deviceList, state->devices.Text(i));
    if (index >= 0) ComboSetItemData(state->deviceList, index, reinterpret_cast<intptr_t>(state->devices.Record(i)));
  }
  // 2. The current one selected.
  int selected = 0;
  // Without a matching record the first item is selected.
  const int count = ComboGetCount(state->deviceList);
  for (int i = 0; i < count; ++i) {
    const VideoSettings* record = RecordOf(state->deviceList, i);
    if (record != nullptr && record->IsSameDevice(*state->settings) != 0) {
      selected = i;
      break;
    }
  }
  ComboSetCurSel(state->deviceList, selected);
  // 3. The preview of the application's settings, in their format.
  state->preview = OpenPreview(state, state->settings);
  if (state->preview != nullptr) {
    state->preview->SetFormat(state->settings->resolutionX, state->settings->resolutionY, state->settings->pixelFormat);
    state->preview->StartPreview();
    StartPumpWhenPolled(state);
  }
  // 4, 5.
  LayOut(state);
  // The returned id is kept because the procedure recognises the frame-rate timer by it.
  state->timer = os::StartDialogTimer(dialog, kFrameRateTimer, 1000);
}

// The OK check: the preview's format and size must be ones the saver takes;
// they go into the selected item's record.
bool AcceptFormat(VideoSetupDialogState* state) {
  if (state->preview == nullptr) {
    Warn(state->dialog, kTextNoCameraWarning);
    return false;
  }
  PixelFormatType format = PF_NONE;
  Resolution size{0, 0};
  state->preview->GetFormat(&format, &size);
  if (IsSupportedCaptureFormat(format) == 0) {
    Warn(state->dialog, kTextFormatWarning);
    return false;
  }
  if (IsSupportedCaptureSize(size.width, size.height) == 0) {
    Warn(state->dialog, kTextSizeWarning);
    return false;
  }
  // Only the record changes here; OnCommand copies it to the application's settings afterwards.
  if (VideoSettings* record = RecordOf(state->deviceList, ComboGetCurSel(state->deviceList))) {
    record->pixelFormat = format;
    record->resolutionX = size.width;
    record->resolutionY = size.height;
  }
  return true;
}

// A new selection: the old preview goes before the new one opens, which
// keeps its driver's current format. 1 when the selection had a record.
int SwitchPreview(VideoSetupDialogState* state) {
  FreePreview(state);
  VideoSettings* record = RecordOf(state->deviceList, ComboGetCurSel(state->deviceList));
  if (record == nullptr) return 0;
  state->preview = OpenPreview(state, record);
  if (state->preview != nullptr) {
    state->preview->StartPreview();
    StartPumpWhenPolled(state);
  }
  // Runs without a new preview too, so that the buttons of the previous driver disappear.
  LayOut(state);
  return 1;
}

intptr_t OnCommand(VideoSetupDialogState* state, HWND dialog, uintptr_t wParam, intptr_t lParam) {
  // WM_COMMAND carries the control id in the low word of wParam and the notification in the high
  // word; lParam is the control's window.
  const int id = static_cast<int>(wParam & 0xFFFF);
  const uint32_t notification = static_cast<uint32_t>((wParam >> 16) & 0xFFFF);
  switch (id) {
    case kOk:
      // After a warning the dialog stays open for another choice.
      if (!AcceptFormat(state)) return 1;
      // The copy has to come before FreeRecords, which frees the record it reads.
      if (state->preview != nullptr) {
        if (const VideoSettings* record = RecordOf(state->deviceList, ComboGetCurSel(state->deviceList)))
          state->settings->CopyFrom(*record);
      }
      FreeRecords(state);
      os::EndDialogBox(dialog, 1);
      return 1;
    case kCancel:
      // No CopyFrom on this path: the records are dropped with whatever was put into them.
      FreeRecords(state);
      os::EndDialogBox(dialog, 0);
      return 1;
    case kDisplayButton:
      if (state->preview != nullptr) state->preview->ShowDisplayDialog();
      return 1;
    case kSourceButton:
      if (state->preview != nullptr) state->preview->ShowSourceDialog();
      return 1;
    case kHelpButton:
      Help(dialog, os::kHelpContext, os::ContextHelpId(os::DialogItem(dialog, kHelpButton)));
      return 1;
    case kFormatButton:
      if (state->preview != nullptr) {
        state->preview->ShowFormatDialog();
        // The driver's dialog may have changed the picture size.
        LayOut(state);
      }
      return 1;
    case kDeviceList:
      if (notification == os::kNotifySelectionChange && reinterpret_cast<HWND>(lParam) == state->deviceList)
        return SwitchPreview(state);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// OK and Cancel both leave the preview open, so the last one is closed here.
VideoSetupDialogState::~VideoSetupDialogState() { FreePreview(this); }

intptr_t VideoSetupDialogProc(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case os::kWmInitDialog:
      // Commands and timer messages that arrive earlier find gState null and are left unhandled.
      // Answering 1 lets Windows set the initial focus.
      gState = reinterpret_cast<VideoSetupDialogState*>(lParam);
      if (gState != nullptr) Initialise(gState, dialog);
      return 1;
    case os::kWmCommand:
      return gState != nullptr ? OnCommand(gState, dialog, wParam, lParam) : 0;
    case os::kWmTimer:
      if (gState == nullptr) return 0;
      if (wParam == kPreviewPumpTimer) {
        if (gState->preview != nullptr) gState->preview->Poll();
      } else if (wParam == gState->timer) {
        // The text shown while there is no preview.
        char text[34] = "0";
        if (gState->preview != nullptr) gState->preview->GetFrameRateText(text, sizeof text);
        os::SetDialogWindowText(os::DialogItem(dialog, kFrameRateText), text);
      }
      return 0;
    case os::kWmHelp: {
      const auto* info = reinterpret_cast<const os::HelpInfo*>(lParam);
      if (info == nullptr) return 1;
      if (os::ContextHelpId(info->item) != 0 && info->item != os::DialogItem(dialog, kHelpButton)) {
        // A table of control id and help context id pairs, ended by two zeros.
        const uint32_t ids[4] = {static_cast<uint32_t>(info->controlId), static_cast<uint32_t>(info->contextId), 0, 0};
        Help(info->item, os::kHelpWmHelp, reinterpret_cast<uintptr_t>(ids));
      }
      return 1;
    }
    case os::kWmContextMenu: {
      const HWND clicked = reinterpret_cast<HWND>(wParam);
      const uint32_t helpId = os::ContextHelpId(clicked);
      if (helpId == 0) return 1;
      char text[64];
      GetString(kTextHelpMenuItem, text, sizeof text);
      const os::PopupMenuItem item{1, text};
      // lParam holds the screen position of the click, x in the low word and y in the high word.
      const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
      const int32_t y = static_cast<int32_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
      // The menu's single item has id 1, so 1 means it was chosen.
      if (os::ShowPopupMenu(clicked, &item, 1, x, y) == 1 && os::ControlId(clicked) != kHelpButton) {
        const uint32_t ids[4] = {static_cast<uint32_t>(os::ControlId(clicked)), helpId, 0, 0};
        Help(clicked, os::kHelpWmHelp, reinterpret_cast<uintptr_t>(ids));
      }
      return 1;
    }
    default:
      return 0;
  }
}

int RunVideoSetupDialog(VideoSetupDialogState* state) {
  const intptr_t result = os::RunDialogBox(GetLocaleDLLInstance(),
                                           static_cast<uint16_t>(GetVideoSetupDialogID() & 0xFFFF), os::ActiveWindow(),
                                           VideoSetupDialogProc, reinterpret_cast<intptr_t>(state));
  // The state belongs to the caller and may go away after this call, so the procedure must not
  // find it again.
  gState = nullptr;
  // Only the 1 given on OK is positive; 0 and negative results count as not accepted.
  return result > 0 ? 1 : 0;
}
