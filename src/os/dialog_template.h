// A dialog template as the localization library stores it: the compiled
// DLGTEMPLATEEX bytes that Windows keeps for a DIALOGEX resource (on Linux
// the library embeds the same bytes, see localization/dialogs.rc). Windows
// lays a template out itself; the other dialog backends read it here and
// build their controls from it, finding each by its control id.
//
// Coordinates are dialog units: x and widths in quarters of the font's
// average character width, y and heights in eighths of its height. Texts
// come out as UTF-8; '&' marks the mnemonic of the letter after it ("&&"
// is a plain '&').
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// What a control is, from its class and style, as the dialog procedures
// use it (message numbers in os/dialogs.h).
enum class DialogControlKind : uint8_t {
  Other,
  PushButton,  // BS_PUSHBUTTON, BS_DEFPUSHBUTTON: a WM_COMMAND when pressed
  CheckBox,    // BS_CHECKBOX, BS_AUTOCHECKBOX: BM_GETCHECK / BM_SETCHECK
  GroupBox,    // BS_GROUPBOX: a frame with a title
  Label,       // Static: a text (WM_SETTEXT changes it)
  Edit,        // Edit: a one-line entry (ES_NUMBER: digits only)
  ComboBox,    // ComboBox (CBS_DROPDOWNLIST): CB_ messages
  Trackbar,    // msctls_trackbar32: TBM_ messages
  UpDown,      // msctls_updown32: UDM_ messages; with UDS_AUTOBUDDY the
               // control before it in the template is its buddy entry
};

// Style bits the backends read (the Windows values).
enum DialogStyleBits : uint32_t {
  kStyleTabStop = 0x00010000u,        // WS_TABSTOP
  kStyleGroup = 0x00020000u,          // WS_GROUP
  kStyleDisabled = 0x08000000u,       // WS_DISABLED
  kStyleVisible = 0x10000000u,        // WS_VISIBLE
  kButtonTypeMask = 0x0000000Fu,      // BS_ type
  kButtonDefault = 0x00000001u,       // BS_DEFPUSHBUTTON
  kButtonCheckBox = 0x00000002u,      // BS_CHECKBOX
  kButtonAutoCheckBox = 0x00000003u,  // BS_AUTOCHECKBOX
  kButtonGroupBox = 0x00000007u,      // BS_GROUPBOX
  kStaticRight = 0x00000002u,         // SS_RIGHT
  kStaticNotify = 0x00000100u,        // SS_NOTIFY: takes clicks (else they reach the dialog)
  kEditNumber = 0x00002000u,          // ES_NUMBER
  kTrackbarAutoTicks = 0x00000001u,   // TBS_AUTOTICKS
  kUpDownSetBuddyInt = 0x00000002u,   // UDS_SETBUDDYINT
  kUpDownAutoBuddy = 0x00000010u,     // UDS_AUTOBUDDY
  kDialogContextHelp = 0x00002000u,   // DS_CONTEXTHELP: the caption's help button
};

struct DialogItemTemplate {
  static constexpr std::size_t kClassSize = 32;
  static constexpr std::size_t kTextSize = 256;
  uint32_t helpId;  // context help id, 0 for none
  uint32_t exStyle;
  uint32_t style;
  int16_t x, y, width, height;
  int32_t id;                  // -1 for a control the procedures never address
  char className[kClassSize];  // "Button", "Edit", "Static", "ComboBox", ... or a registered class
  char text[kTextSize];
  DialogControlKind kind;
};

struct DialogTemplate {
  static constexpr std::size_t kMaxItems = 64;
  static constexpr std::size_t kTextSize = 256;
  static constexpr std::size_t kFontSize = 64;
  uint32_t helpId;
  uint32_t exStyle;
  uint32_t style;
  int16_t x, y, width, height;
  char title[kTextSize];
  uint16_t pointSize;  // 0 without a font of its own (DS_SETFONT)
  uint16_t weight;
  char font[kFontSize];
  uint16_t itemCount;
  DialogItemTemplate items[kMaxItems];

  // The item with this control id, or null.
  const DialogItemTemplate* Find(int32_t id) const;
};

// Reads a DLGTEMPLATEEX. False, with `out` cleared, when the bytes are not
// one (another version or signature, a field or text running past the end,
// more than kMaxItems controls). Texts longer than their fields are cut.
bool ParseDialogTemplate(const uint8_t* data, std::size_t size, DialogTemplate* out);

}  // namespace os
