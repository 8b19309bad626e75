// What the GTK 3 dialogs backend keeps of one modal dialog and its
// controls (os/gtk/dialogs_gtk.cpp runs them; os/gtk/gtk_controls.cpp
// builds them from a template and answers their messages). A dialog or a
// control is handed out as an HWND that points at its record.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/dialog_template.h"
#include "os/dialogs.h"

namespace os::gtk {

struct Dialog;

struct Control {
  Dialog* dialog = nullptr;
  int id = 0;
  DialogControlKind kind = DialogControlKind::Other;
  uint32_t style = 0;
  uint32_t helpId = 0;
  bool previewArea = false;  // made by CreatePreviewArea, not by the template
  bool defaultButton = false;
  // The widget in the dialog's GtkFixed. An up-down and its buddy entry
  // share one GtkSpinButton; `buddy` links the two records.
  GtkWidget* widget = nullptr;
  Control* buddy = nullptr;
  WindowRectangle rect{};  // the dialog's client coordinates, pixels
  bool enabled = true;
  bool visible = true;
  // Set while the program changes the widget: its signals then notify nobody.
  int quiet = 0;
  std::string text;  // as the program gave it (labels, buttons, entries)
  // Trackbar and up-down.
  int32_t minimum = 0, maximum = 0, position = 0;
  int32_t lineSize = 1, ticFrequency = 1, pageSize = 0;
  bool pageSizeSet = false;
  // Combo box: the items as the program gave them, with their data.
  std::vector<std::string> items;
  std::vector<intptr_t> itemData;
  // Preview area: the last picture, and how many were drawn.
  cairo_surface_t* picture = nullptr;
  int pictures = 0;
};

struct Timer {
  uintptr_t id = 0;
  guint source = 0;
};

struct Dialog {
  uint16_t templateId = 0;
  DialogProcedure procedure = nullptr;
  Dialog* owner = nullptr;  // the dialog it is modal over, if one of ours
  uint32_t helpId = 0;
  GtkWidget* window = nullptr;  // the GtkWindow
  GtkWidget* fixed = nullptr;   // its client area
  std::vector<std::unique_ptr<Control>> controls;
  std::vector<Timer> timers;
  GMainLoop* loop = nullptr;
  bool initialised = false;
  bool shown = false;
  bool ended = false;
  bool closing = false;  // being destroyed: its widgets' signals are ignored
  intptr_t result = 0;
  // The client area on the screen and its size, as last placed or seen.
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// The screen's frame of a decorated top-level window: what the window
// manager adds around the client area (all 0 without one, or before a
// dialog was seen on the screen).
struct FrameExtents {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
FrameExtents CurrentFrame();

// ---- os/gtk/gtk_controls.cpp

// Builds the dialog's widgets from the template into d->fixed, laid out
// from its dialog units with base units of the dialog's font, grown where
// a widget needs more room than its rectangle (every text fits). Sets
// d->width and d->height.
void BuildControls(Dialog* d, const DialogTemplate& t);
// A control's message (WM_SETTEXT, BM_, CB_, TBM_, UDM_), Windows' semantics.
intptr_t ControlMessage(Control* c, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The control's widget shown, enabled and placed as its record says.
void ApplyVisibility(Control* c);
void ApplyPlacement(Control* c);
// Sets a control's or a dialog's text.
void SetControlText(Control* c, const char* text);
// A text GTK can show: UTF-8 as it is, anything else read as Windows-1252.
std::string Displayable(const char* text);
// A template text with '&' mnemonics as GTK's '_' mnemonics, and plain.
std::string MnemonicText(const char* text);
std::string PlainText(const char* text);

// ---- os/gtk/dialogs_gtk.cpp, for the controls' signals

intptr_t CallProcedure(Dialog* d, uint32_t message, uintptr_t wParam, intptr_t lParam);
// WM_COMMAND from control c with this notification.
void Command(Control* c, uint32_t notification);
// WM_HSCROLL from a trackbar the user moved.
void Scrolled(Control* c);
// Connects the events of the dialog's window and controls.
void ConnectEvents(Dialog* d);

}  // namespace os::gtk
