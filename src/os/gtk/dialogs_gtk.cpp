// Dialogs on a Linux desktop through GTK 3: message boxes are
// GtkMessageDialogs; a modal dialog is a GtkWindow laid out from its
// template (os/gtk/gtk_controls.cpp) and run in a main loop of its own
// until the procedure ends it; the user's clicks, keys and selections
// become the procedure's messages (os/dialogs.h has the contract). Timers
// are GLib timeouts, the help popup a GtkMenu, documents open with
// xdg-open, and a preview area is a GtkDrawingArea.
#include "os/gtk/dialogs_gtk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "os/gtk/gtk_dialog.h"
#include "os/owner.h"
#include "os/resources.h"

namespace os::gtk {
namespace {

// The dialogs open now, the first opened first (the last is on top).
std::vector<Dialog*> gOpen;
// Measured by LookAtScreen from whichever dialog reported last, and shared by all of them.
// Placement before the first dialog is mapped therefore works with the initial value, and later
// dialogs use what the earlier ones found.
FrameExtents gFrame;

// Windows' smallest timer period; a shorter one would spin the loop.
constexpr uint32_t kShortestTimerMs = 10;

// A handle is the object's address under another type. The lookups below compare it with the
// objects that are open now and do not cast it back, so a handle kept after its dialog closed is
// compared but not dereferenced.
HWND Handle(Dialog* d) { return reinterpret_cast<HWND>(d); }
HWND Handle(Control* c) { return reinterpret_cast<HWND>(c); }

Dialog* DialogOf(HWND window) {
  for (Dialog* d : gOpen) {
    if (Handle(d) == window) return d;
  }
  return nullptr;
}

// Searches the controls of every open dialog, not just the top one, because a procedure may
// address a control of a dialog that lies underneath. Null for a dialog's own handle.
Control* ControlOf(HWND window) {
  for (Dialog* d : gOpen) {
    for (auto& c : d->controls) {
      if (Handle(c.get()) == window) return c.get();
    }
  }
  return nullptr;
}

// The dialog of a dialog's or a control's handle.
Dialog* DialogOfAny(HWND window) {
  if (Dialog* d = DialogOf(window)) return d;
  if (Control* c = ControlOf(window)) return c->dialog;
  return nullptr;
}

// The topmost dialog that finished its initialisation and still runs.
Dialog* Topmost() {
  // Goes from the newest to the oldest. A dialog still handling its init message is passed over
  // because it has no window on the screen yet, and an ended one because it is about to be closed;
  // either would be a poor parent for a message box or menu.
  for (auto it = gOpen.rbegin(); it != gOpen.rend(); ++it) {
    if ((*it)->initialised && !(*it)->ended) return *it;
  }
  return nullptr;
}

Control* FindControl(Dialog* d, int id) {
  for (auto& c : d->controls) {
    // A preview area is made at run time and never given an id, so it is left out here; otherwise
    // a search for the default id could return it.
    if (c->id == id && !c->previewArea) return c.get();
  }
  return nullptr;
}

// The control whose widget has the keyboard focus, or null.
Control* FocusedControl(Dialog* d) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(d->window));
  // The focus may sit on a widget nested inside the control's own, so the search climbs through
  // the parents until one matches. It stops at the fixed container, above which there are no
  // controls.
  for (GtkWidget* w = focus; w != nullptr && w != d->fixed; w = gtk_widget_get_parent(w)) {
    for (auto& c : d->controls) {
      // A spin button answers for its entry first.
      if (c->widget == w && (c->kind != DialogControlKind::UpDown || c->buddy == nullptr)) return c.get();
    }
  }
  return nullptr;
}

DialogPoint Centre(const Control* c) {
  // Control rectangles are relative to the client area, so the dialog's screen position is added:
  // with the dialog at x = 100 and a control from 10 to 50, the centre is at 100 + 30 = 130.
  return {c->dialog->x + (c->rect.left + c->rect.right) / 2, c->dialog->y + (c->rect.top + c->rect.bottom) / 2};
}

// What the screen shows of a dialog now: its client area's place, and the
// window manager's frame around it.
void LookAtScreen(Dialog* d) {
  // Before the window is mapped it has no real place on the screen. Returning early keeps the
  // position that RunModal or Move worked out.
  GdkWindow* window = gtk_widget_get_window(d->window);
  if (window == nullptr || !gtk_widget_get_mapped(d->window)) return;
  int ox = 0, oy = 0, fx = 0, fy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  gtk_widget_translate_coordinates(d->fixed, d->window, 0, 0, &fx, &fy);
  d->x = ox + fx;
  d->y = oy + fy;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(window, &frame);
  const int width = gdk_window_get_width(window), height = gdk_window_get_height(window);
  // The frame's thickness is the outer rectangle less the window's. With a frame at x = 90 and 210
  // wide around a window at x = 95 and 200 wide, left is 95 - 90 = 5 and right is 300 - 295 = 5.
  // Negative differences count as no frame.
  gFrame.left = std::max(0, ox - frame.x);
  gFrame.top = std::max(0, oy - frame.y);
  gFrame.right = std::max(0, frame.x + frame.width - (ox + width));
  gFrame.bottom = std::max(0, frame.y + frame.height - (oy + height));
}

// ---------------------------------------------------------------- the user's events

void Help(Dialog* d, Control* c) {
  // The structure lives on this stack frame and the procedure gets its address in lParam, so it is
  // valid only until the call returns. Without a control, the id is 0 and the item, help id and
  // position are the dialog's.
  HelpInfo info{};
  info.size = sizeof info;
  info.contextType = kHelpInfoWindow;
  info.controlId = c != nullptr ? c->id : 0;
  info.item = c != nullptr ? Handle(c) : Handle(d);
  info.contextId = c != nullptr ? c->helpId : d->helpId;
  const DialogPoint at = c != nullptr ? Centre(c) : DialogPoint{d->x + d->width / 2, d->y + d->height / 2};
  info.x = at.x;
  info.y = at.y;
  CallProcedure(d, kWmHelp, 0, reinterpret_cast<intptr_t>(&info));
}

// WM_CONTEXTMENU for what was clicked at (x, y) on the screen: the first
// control there, in the template's order; the dialog itself where a frame,
// a label that takes no clicks, a disabled control or nothing is.
void ContextMenu(Dialog* d, Control* clicked, int32_t x, int32_t y) {
  HWND target = Handle(d);
  if (clicked != nullptr && clicked->enabled && clicked->kind != DialogControlKind::GroupBox &&
      (clicked->kind != DialogControlKind::Label || (clicked->style & kStaticNotify) != 0))
    target = Handle(clicked);
  // Packed as Windows does, y in the high and x in the low 16 bits: (300, 200) gives 200 * 65536 +
  // 300 = 13107500. The masks keep a negative x, possible with several monitors, from spilling
  // into y; a receiver has to sign-extend each half.
  CallProcedure(d, kWmContextMenu, reinterpret_cast<uintptr_t>(target),
                static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF)));
}

// Takes screen coordinates and tests them against client rectangles, where the right and bottom
// edges are outside. Disabled controls are found too; ContextMenu then turns to the dialog for
// them.
Control* ControlAt(Dialog* d, int32_t x, int32_t y) {
  const int32_t cx = x - d->x, cy = y - d->y;
  for (auto& c : d->controls) {
    // A group box surrounds other controls and would hide them from this search if it came earlier
    // in the template.
    if (!c->visible || c->kind == DialogControlKind::GroupBox) continue;
    // An up-down with a buddy has no widget of its own, so the point is left for the buddy to
    // match.
    if (c->kind == DialogControlKind::UpDown && c->buddy != nullptr) continue;
    const WindowRectangle& r = c->rect;
    if (cx >= r.left && cx < r.right && cy >= r.top && cy < r.bottom) return c.get();
  }
  return nullptr;
}

// GDK reports a double click as an extra event besides the ordinary presses and releases.
// Accepting just those two types keeps the extra one from being counted as another click.
bool IsSecondaryButton(const GdkEventButton* event) {
  return event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE ? event->button == GDK_BUTTON_SECONDARY
                                                                              : false;
}

// A right click: swallowed when pressed, the context menu when released (as on Windows).
gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  // FALSE lets GTK handle the event as usual. TRUE below also stops it from travelling up to the
  // window, where this same handler is connected, so one click does not bring up two menus.
  if (d->closing || d->ended || !IsSecondaryButton(event)) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) return TRUE;
  const int32_t x = static_cast<int32_t>(event->x_root), y = static_cast<int32_t>(event->y_root);
  ContextMenu(d, ControlAt(d, x, y), x, y);
  return TRUE;
}

// Arrow, page and end keys on a trackbar, as Windows moves one.
bool TrackbarKey(Control* c, guint key) {
  int32_t p = c->position;
  // The limits may be given in reverse order, so the smaller one is found first; std::clamp below
  // needs them sorted.
  const int32_t lo = std::min(c->minimum, c->maximum), hi = std::max(c->minimum, c->maximum);
  // Without a page size set, a page is a fifth of the range and at least 1: a range of 0 to 100
  // moves by 20, while 0 to 3 gives 3 / 5 = 0 and so moves by 1.
  const int32_t page = c->pageSizeSet ? c->pageSize : (hi - lo) / 5 > 0 ? (hi - lo) / 5 : 1;
  switch (key) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      p -= c->lineSize;
      break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      p += c->lineSize;
      break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      p -= page;
      break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      p += page;
      break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      p = lo;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      p = hi;
      break;
    default:
      return false;
  }
  // The position is stored before the procedure hears of it, so that a procedure asking for the
  // position during the scroll message gets the new one. Clamping holds the ends: at 98 with a
  // line of 5 and a maximum of 100, the result is 100.
  ControlMessage(c, kTbmSetPos, 1, std::clamp(p, lo, hi));
  Scrolled(c);
  return true;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  if (d->closing || d->ended) return FALSE;
  // The mask drops states such as Caps Lock and Num Lock; without it Escape or Enter would stop
  // working while one of them is on.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = event->keyval;
  Control* focus = FocusedControl(d);
  if (modifiers == 0 && key == GDK_KEY_Escape) {
    // Sent as a command with no control handle, whether or not the dialog has a cancel button. The
    // procedure decides if the dialog ends.
    CallProcedure(d, kWmCommand, kIdCancel, 0);
    return TRUE;
  }
  if (modifiers == 0 && (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter)) {
    // A push button with the focus takes the key itself; elsewhere it is the default button's.
    if (focus != nullptr && focus->kind == DialogControlKind::PushButton) return FALSE;
    Control* button = nullptr;
    // The loop does not stop at the first match, so with several default buttons the last in the
    // list is taken. If there is none the OK button stands in, and without that the bare OK
    // command is sent. A disabled or hidden button still uses up the key, but no command follows.
    for (auto& c : d->controls) {
      if (c->kind == DialogControlKind::PushButton && c->defaultButton) button = c.get();
    }
    if (button == nullptr) button = FindControl(d, kIdOk);
    if (button == nullptr) CallProcedure(d, kWmCommand, kIdOk, 0);
    else if (button->enabled && button->visible) Command(button, kNotifyClicked);
    return TRUE;
  }
  if (modifiers == 0 && key == GDK_KEY_F1) {
    Help(d, focus);
    return TRUE;
  }
  if ((modifiers == 0 && key == GDK_KEY_Menu) || (modifiers == GDK_SHIFT_MASK && key == GDK_KEY_F10)) {
    // A key press has no mouse position, so the menu opens at the middle of the focused control,
    // or at the client area's top left corner when nothing has the focus.
    const DialogPoint at = focus != nullptr ? Centre(focus) : DialogPoint{d->x, d->y};
    ContextMenu(d, focus, at.x, at.y);
    return TRUE;
  }
  if (modifiers == 0 && focus != nullptr && focus->kind == DialogControlKind::Trackbar) return TrackbarKey(focus, key);
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  // Closing from the window manager is treated like Escape. Returning TRUE in all cases keeps GTK
  // from destroying the window while RunModal and the lookups still use it.
  if (!d->closing && !d->ended) CallProcedure(d, kWmCommand, kIdCancel, 0);
  return TRUE;  // the dialog goes when the procedure ends it
}

gboolean OnConfigure(GtkWidget*, GdkEvent*, gpointer data) {
  // Arrives whenever the window is moved or resized, which keeps d->x, d->y and the shared frame
  // in step with what the window manager really did.
  LookAtScreen(static_cast<Dialog*>(data));
  return FALSE;
}

gboolean OnMap(GtkWidget* window, GdkEvent*, gpointer data) {
  LookAtScreen(static_cast<Dialog*>(data));
  // Without a window manager nobody else gives the new dialog the keyboard.
  gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
  return FALSE;
}

// ---------------------------------------------------------------- timers

struct TimerCall {
  // One is allocated for each GLib source and belongs to that source: removing the source is what
  // leads to DeleteTimerCall, so nothing else may delete it.
  Dialog* dialog;
  uintptr_t id;
};

gboolean OnTimer(gpointer data) {
  const auto* call = static_cast<const TimerCall*>(data);
  Dialog* d = call->dialog;
  // The nested loops all run the default main context, so a dialog's timers go on firing while
  // another dialog or a message box is above it. The procedure may stop this very timer during the
  // call; `call` is not read again afterwards.
  if (!d->closing && !d->ended) CallProcedure(d, kWmTimer, call->id, 0);
  return G_SOURCE_CONTINUE;  // until KillTimer or the dialog's end removes it
}

// GLib hands back the TimerCall that StartTimer made, as a gpointer.
void DeleteTimerCall(gpointer data) {
  delete static_cast<TimerCall*>(data);  // NOLINT(cppcoreguidelines-owning-memory)
}

void RemoveTimers(Dialog* d) {
  // Removing the source also frees its TimerCall. This has to happen before the Dialog is deleted,
  // as each TimerCall holds a plain pointer to it.
  for (const Timer& t : d->timers) g_source_remove(t.source);
  d->timers.clear();
}

// ---------------------------------------------------------------- styles

// Spin buttons as narrow as the templates' entries with their arrows, and
// buttons whose text needs no more room than the template gives it (a
// one-character "?" included).
constexpr char kStyle[] =
    "window.hv-dialog button.text-button { padding-left: 6px; padding-right: 6px; }\n"
    "window.hv-dialog spinbutton.hv-spin button { min-width: 10px; padding-left: 1px; padding-right: 1px; }\n"
    "window.hv-dialog spinbutton.hv-spin, window.hv-dialog spinbutton.hv-spin entry {"
    " min-height: 0; min-width: 0; padding-left: 3px; padding-right: 3px; }\n";

void InstallStyle() {
  // The provider is attached to the screen, so once per process is enough and a second one would
  // just pile up. The rules all begin with window.hv-dialog, the class RunModal sets, which leaves
  // a host program's own GTK windows alone.
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// Where a dialog without an owner opens: centred in the monitor's work area.
DialogPoint CentredOnMonitor(int32_t width, int32_t height) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
  // A display need not name a primary monitor, so the first one is tried next; with no monitor at
  // all an area of 800 by 600 at the origin is assumed.
  if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 800, 600};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  // On a work area 1920 wide, a dialog of 400 starts (1920 - 400) / 2 = 760 from its left edge.
  // One larger than the area starts at the edge itself, so its title bar stays reachable.
  return {area.x + std::max(0, (area.width - width) / 2), area.y + std::max(0, (area.height - height) / 2)};
}

// The first control that takes a tab stop, shown and enabled.
Control* FirstTabStop(Dialog* d) {
  for (auto& c : d->controls) {
    if ((c->style & kStyleTabStop) != 0 && c->enabled && c->visible && c->kind != DialogControlKind::Label &&
        c->kind != DialogControlKind::GroupBox)
      return c.get();
  }
  return nullptr;
}

// The order matters. Marking the dialog as closing first mutes the handlers while GTK tears the
// window down; the timers go while their Dialog still exists; the pictures go after the widgets
// that draw them. The handle stays known until the erase, and `d` must not be used after this
// returns.
void Close(gsl::owner<Dialog*> d) {
  d->closing = true;
  RemoveTimers(d);
  gtk_widget_destroy(d->window);
  for (auto& c : d->controls) {
    if (c->picture != nullptr) cairo_surface_destroy(c->picture);
    c->picture = nullptr;
  }
  gOpen.erase(std::find(gOpen.begin(), gOpen.end(), d));
  delete d;
}

// ---------------------------------------------------------------- the backend's entries

intptr_t RunModal(HINSTANCE module, uint16_t templateId, HWND owner, DialogProcedure procedure, intptr_t param) {
  ResourceBytes bytes;
  auto parsed = std::make_unique<DialogTemplate>();
  // Both failures return -1 before any widget exists or the dialog is listed, so there is nothing
  // to undo.
  if (!FindModuleResource(module, ResourceType::Dialog, templateId, &bytes) ||
      !ParseDialogTemplate(bytes.data, bytes.size, parsed.get()))
    return -1;
  InstallStyle();
  gsl::owner<Dialog*> d = new Dialog;
  d->templateId = templateId;
  d->procedure = procedure;
  d->helpId = parsed->helpId;
  // An owner that is a control stands for its dialog. A null or unknown handle leaves the owner
  // null, and the dialog is then centred on the monitor.
  d->owner = DialogOfAny(owner);
  d->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(d->window);
  gtk_window_set_title(window, Displayable(parsed->title).c_str());
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  if (d->owner != nullptr) {
    gtk_window_set_transient_for(window, GTK_WINDOW(d->owner->window));
    gtk_window_set_destroy_with_parent(window, TRUE);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(d->window), "hv-dialog");
  char name[24];
  g_snprintf(name, sizeof name, "dialog-%u", templateId);
  atk_object_set_accessible_id(gtk_widget_get_accessible(d->window), name);
  d->fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(d->window), d->fixed);
  gtk_widget_show(d->fixed);
  // Listed before the controls are built and the procedure runs, since every handle lookup goes
  // through gOpen; the init message would otherwise arrive with a handle that Item, SetText and
  // the rest do not know.
  gOpen.push_back(d);
  BuildControls(d, *parsed);
  gtk_widget_set_size_request(d->fixed, d->width, d->height);
  for (auto& c : d->controls) {
    if (c->defaultButton) gtk_window_set_default(window, c->widget);
  }
  // Where Windows puts it: the template's corner in the owner's client area.
  if (d->owner != nullptr) {
    d->x = d->owner->x + parsed->x;
    d->y = d->owner->y + parsed->y;
  } else {
    // The outer size, frame included, is what gets centred, while d->x and d->y hold the client
    // area's corner. With a frame of 5 at the left and 30 at the top, an outer corner of (100,
    // 100) is stored as (105, 130), and gtk_window_move below takes the frame off again.
    const DialogPoint at = CentredOnMonitor(d->width + gFrame.left + gFrame.right,
                                            d->height + gFrame.top + gFrame.bottom);
    d->x = at.x + gFrame.left;
    d->y = at.y + gFrame.top;
  }
  ConnectEvents(d);

  // The procedure fills in its controls while the window is still hidden. It may end the dialog
  // here; then the window is never shown, no loop runs and the result is returned directly.
  const intptr_t focusFirst = CallProcedure(d, kWmInitDialog, 0, param);
  d->initialised = true;
  if (!d->ended) {
    // As on Windows, a nonzero answer asks for the default focus, and zero means the procedure has
    // already placed the focus itself.
    if (focusFirst != 0) {
      if (Control* first = FirstTabStop(d)) gtk_widget_grab_focus(first->widget);
    }
    gtk_window_move(window, d->x - gFrame.left, d->y - gFrame.top);
    d->shown = true;
    gtk_widget_show(d->window);
    gtk_window_present(window);
    d->loop = g_main_loop_new(nullptr, FALSE);
    // Showing the window can already run handlers that end the dialog. The test is needed again
    // because quitting a loop that has not started has no effect, and the run would then never
    // return.
    if (!d->ended) g_main_loop_run(d->loop);
    g_main_loop_unref(d->loop);
    d->loop = nullptr;
  }
  // Copied out first because Close deletes the dialog.
  const intptr_t result = d->result;
  Close(d);
  return result;
}

// Marks the dialog and stops its loop but destroys nothing, because the procedure that called is
// usually still running on it; RunModal does the closing once the loop has returned. A later call
// before that replaces the result. A control's handle is refused.
bool End(HWND window, intptr_t result) {
  Dialog* d = DialogOf(window);
  if (d == nullptr) return false;
  d->ended = true;
  d->result = result;
  if (d->loop != nullptr) g_main_loop_quit(d->loop);
  return true;
}

HWND Item(HWND window, int id) {
  Dialog* d = DialogOf(window);
  Control* c = d != nullptr ? FindControl(d, id) : nullptr;
  return c != nullptr ? Handle(c) : nullptr;
}

int Id(HWND window) {
  const Control* c = ControlOf(window);
  return c != nullptr ? c->id : 0;
}

uint32_t HelpId(HWND window) {
  if (const Control* c = ControlOf(window)) return c->helpId;
  if (const Dialog* d = DialogOf(window)) return d->helpId;
  return 0;
}

bool Exists(HWND window) { return DialogOfAny(window) != nullptr; }

intptr_t Send(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Delivery is a direct call, so the answer is there on return. Setting the text is handled here
  // for a dialog and does not reach its procedure; its other messages do.
  if (Control* c = ControlOf(window)) return ControlMessage(c, message, wParam, lParam);
  if (Dialog* d = DialogOf(window)) {
    if (message == kWmSetText) {
      gtk_window_set_title(GTK_WINDOW(d->window), Displayable(reinterpret_cast<const char*>(lParam)).c_str());
      return 1;
    }
    return CallProcedure(d, message, wParam, lParam);
  }
  return 0;
}

bool Enable(HWND window, bool enabled) {
  if (Control* c = ControlOf(window)) {
    c->enabled = enabled;
    ApplyVisibility(c);
    // An up-down and its buddy can share one widget. The partner's state is applied again
    // afterwards so that the shared widget does not show this control's state alone.
    if (c->buddy != nullptr && c->buddy->widget == c->widget) ApplyVisibility(c->buddy);
    return true;
  }
  if (Dialog* d = DialogOf(window)) {
    gtk_widget_set_sensitive(d->window, enabled);
    return true;
  }
  return false;
}

bool Show(HWND window, bool shown) {
  if (Control* c = ControlOf(window)) {
    c->visible = shown;
    ApplyVisibility(c);
    return true;
  }
  if (Dialog* d = DialogOf(window)) {
    // Before RunModal has placed and shown the window the request is accepted without effect, so a
    // procedure cannot bring the window up early from its init message.
    if (d->shown) gtk_widget_set_visible(d->window, shown);
    return true;
  }
  return false;
}

bool SetText(HWND window, const char* text) {
  if (Control* c = ControlOf(window)) {
    SetControlText(c, text);
    return true;
  }
  if (Dialog* d = DialogOf(window)) {
    gtk_window_set_title(GTK_WINDOW(d->window), Displayable(text).c_str());
    return true;
  }
  return false;
}

bool WindowRect(HWND window, WindowRectangle* rect) {
  // For a dialog this is the outer rectangle: a client area at x = 105 and 200 wide with frames of
  // 5 gives 100 to 310. A control has no frame, so its own rectangle is merely shifted to the
  // screen.
  if (const Dialog* d = DialogOf(window)) {
    *rect = {d->x - gFrame.left, d->y - gFrame.top, d->x + d->width + gFrame.right, d->y + d->height + gFrame.bottom};
    return true;
  }
  if (const Control* c = ControlOf(window)) {
    const Dialog* d = c->dialog;
    *rect = {d->x + c->rect.left, d->y + c->rect.top, d->x + c->rect.right, d->y + c->rect.bottom};
    return true;
  }
  return false;
}

bool ClientRect(HWND window, WindowRectangle* rect) {
  if (const Dialog* d = DialogOf(window)) {
    *rect = {0, 0, d->width, d->height};
    return true;
  }
  if (const Control* c = ControlOf(window)) {
    *rect = {0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top};
    return true;
  }
  return false;
}

bool Origin(HWND window, DialogPoint* origin) {
  if (const Dialog* d = DialogOf(window)) {
    *origin = {d->x, d->y};
    return true;
  }
  if (const Control* c = ControlOf(window)) {
    *origin = {c->dialog->x + c->rect.left, c->dialog->y + c->rect.top};
    return true;
  }
  return false;
}

bool ToScreen(HWND window, DialogPoint* point) {
  // The point is changed in place, and left untouched when the handle is unknown. ToClient is the
  // exact reverse: with the origin at (105, 130), client (10, 10) and screen (115, 140) are the
  // same point.
  DialogPoint o;
  if (!Origin(window, &o)) return false;
  point->x += o.x;
  point->y += o.y;
  return true;
}

bool ToClient(HWND window, DialogPoint* point) {
  DialogPoint o;
  if (!Origin(window, &o)) return false;
  point->x -= o.x;
  point->y -= o.y;
  return true;
}

bool Move(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool) {
  // For a dialog the arguments describe the outer rectangle: a width of 210 with frames of 5 on
  // each side leaves a client width of 200, and never less than 1. The fields change at once, so
  // that a following WindowRect agrees; a later configure event replaces the position with the one
  // the window manager chose.
  if (Dialog* d = DialogOf(window)) {
    d->x = x + gFrame.left;
    d->y = y + gFrame.top;
    d->width = std::max(1, width - gFrame.left - gFrame.right);
    d->height = std::max(1, height - gFrame.top - gFrame.bottom);
    gtk_widget_set_size_request(d->fixed, d->width, d->height);
    gtk_window_resize(GTK_WINDOW(d->window), d->width, d->height);
    if (d->shown) gtk_window_move(GTK_WINDOW(d->window), x, y);
    return true;
  }
  if (Control* c = ControlOf(window)) {
    // For a control, x and y count from the dialog's client area. An up-down with a buddy just
    // records its rectangle, as the widget is placed by the buddy.
    c->rect = {x, y, x + width, y + height};
    if (c->kind != DialogControlKind::UpDown || c->buddy == nullptr) ApplyPlacement(c);
    return true;
  }
  return false;
}

bool Adjust(WindowRectangle* rect, uint32_t style, bool) {
  // The caption style is compared as a whole mask, so a style that has some of its bits but not
  // all counts as having no caption.
  if ((style & kStyleCaption) != kStyleCaption) return true;  // no frame of the window manager's
  rect->left -= gFrame.left;
  rect->top -= gFrame.top;
  rect->right += gFrame.right;
  rect->bottom += gFrame.bottom;
  return true;
}

HWND Active() {
  Dialog* d = Topmost();
  return d != nullptr ? Handle(d) : nullptr;
}

uintptr_t StartTimer(HWND window, uintptr_t id, uint32_t milliseconds) {
  Dialog* d = DialogOf(window);
  if (d == nullptr) return 0;
  for (auto it = d->timers.begin(); it != d->timers.end(); ++it) {
    if (it->id == id) {  // the same timer again: restarted
      g_source_remove(it->source);
      d->timers.erase(it);
      break;
    }
  }
  gsl::owner<TimerCall*> call = new TimerCall{d, id};  // DeleteTimerCall deletes it with the source
  // A request for 1 ms runs every 10 ms. GLib owns `call` from here on, including when the source
  // is removed by StopTimer or RemoveTimers.
  const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(milliseconds, kShortestTimerMs), OnTimer, call,
                                          DeleteTimerCall);
  d->timers.push_back(Timer{id, source});
  return id;
}

bool StopTimer(HWND window, uintptr_t id) {
  Dialog* d = DialogOf(window);
  if (d == nullptr) return false;
  for (auto it = d->timers.begin(); it != d->timers.end(); ++it) {
    if (it->id == id) {
      g_source_remove(it->source);
      d->timers.erase(it);
      return true;
    }
  }
  return false;
}

// Lives on PopupMenu's stack and is shared with the signal handlers. `chosen` stays 0 when the
// menu is dismissed without a choice, which is also the answer when no menu could be opened.
struct MenuRun {
  GMainLoop* loop = nullptr;
  int chosen = 0;
};

void OnMenuItem(GtkMenuItem* item, gpointer data) {
  static_cast<MenuRun*>(data)->chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "hv-command"));
}

gboolean QuitMenuLoop(gpointer data) {
  g_main_loop_quit(static_cast<MenuRun*>(data)->loop);
  return G_SOURCE_REMOVE;
}

// The menu goes before its item's "activate": the loop ends once that has run.
void OnMenuGone(GtkMenuShell*, gpointer data) { g_idle_add(QuitMenuLoop, data); }

int PopupMenu(HWND owner, const PopupMenuItem* items, int count, int32_t x, int32_t y) {
  Dialog* d = DialogOfAny(owner);
  if (d == nullptr) d = Topmost();
  // The menu needs a realised window to be placed against, so a dialog still in its init message
  // gets 0.
  if (d == nullptr || gtk_widget_get_window(d->window) == nullptr) return 0;
  MenuRun run;
  GtkWidget* menu = gtk_menu_new();
  for (int i = 0; i < count; ++i) {
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(MnemonicText(Displayable(items[i].text).c_str()).c_str());
    g_object_set_data(G_OBJECT(item), "hv-command", GINT_TO_POINTER(items[i].command));
    g_signal_connect(item, "activate", G_CALLBACK(OnMenuItem), &run);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), d->window, nullptr);
  g_signal_connect(menu, "deactivate", G_CALLBACK(OnMenuGone), &run);
  GdkWindow* window = gtk_widget_get_window(d->window);
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  // GTK wants the spot relative to the window, hence the subtraction: a screen x of 500 with the
  // window at 420 becomes 80. The menu's top left corner is put on this one-pixel rectangle.
  const GdkRectangle at{x - ox, y - oy, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu), window, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  // If the menu could not be shown, no "deactivate" may follow to end the loop, so the loop is
  // entered only for a visible menu.
  if (gtk_widget_get_visible(menu)) {
    run.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
  }
  // An idle call still pending would find the run gone.
  while (g_idle_remove_by_data(&run)) {
  }
  gtk_widget_destroy(menu);
  return run.chosen;
}

// No WinHelp viewer on this desktop: help opens as a document.
bool NoHelpViewer(HWND, const char*, uint32_t, uintptr_t) { return false; }

void Reap(GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }

// xdg-open, started and left to run: true when it could be started.
bool Open(const char* target) {
  // GLib's argument vector is not const, so the program name is a writable array. The target is
  // one argument and passes through no shell. True says that the program started, not that the
  // document opened.
  gchar program[] = "xdg-open";
  gchar* argv[] = {program, const_cast<gchar*>(target), nullptr};
  GPid pid = 0;
  if (!g_spawn_async(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, nullptr))
    return false;
  // The spawn flag leaves the finished child to the caller; without this watch it would remain as
  // a zombie process.
  g_child_watch_add(pid, Reap, nullptr);
  return true;
}

int MessageBoxEntry(HWND owner, const char* text, const char* caption, uint32_t style) {
  Dialog* d = DialogOfAny(owner);
  if (d == nullptr) d = Topmost();
  GtkMessageType type = GTK_MESSAGE_OTHER;
  // These bits choose the icon and the rest of the style is ignored: 0x31 and 0x30 both give a
  // warning. The box has just an OK button, whatever buttons the style asks for.
  switch (style & 0xF0u) {
    case 0x10u:
      type = GTK_MESSAGE_ERROR;
      break;
    case 0x20u:
      type = GTK_MESSAGE_QUESTION;
      break;
    case 0x30u:
      type = GTK_MESSAGE_WARNING;
      break;
    case 0x40u:
      type = GTK_MESSAGE_INFO;
      break;
    default:
      break;
  }
  // The text goes through "%s" because GTK treats this argument as a printf format; a percent sign
  // in the message would otherwise be read as a conversion.
  GtkWidget* box = gtk_message_dialog_new(
      d != nullptr ? GTK_WINDOW(d->window) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, GTK_BUTTONS_OK, "%s",
      Displayable(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption != nullptr ? Displayable(caption).c_str() : "Error");
  atk_object_set_accessible_id(gtk_widget_get_accessible(box), "message-box");
  g_signal_connect(box, "map-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     gdk_window_focus(gtk_widget_get_window(w), GDK_CURRENT_TIME);
                     return FALSE;
                   }),
                   nullptr);
  // Runs a loop of its own until the box is answered. The response is not looked at, so closing
  // the box by Escape or the window manager also returns OK.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return kMessageBoxAnswerOk;
}

gboolean DrawPicture(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto* c = static_cast<const Control*>(data);
  const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  // Until the first DrawArea call the area is painted black.
  if (c->picture == nullptr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
  }
  const int pw = cairo_image_surface_get_width(c->picture), ph = cairo_image_surface_get_height(c->picture);
  // Width and height are scaled separately, so the picture fills the area without keeping its
  // proportions: 320 by 240 in an area of 640 by 240 is stretched by 2 across and 1 down.
  cairo_scale(cr, static_cast<double>(width) / pw, static_cast<double>(height) / ph);
  cairo_set_source_surface(cr, c->picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Repeats the border pixels outward, so that the filter does not blend the picture's edges with
  // transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  return TRUE;
}

HWND PreviewArea(HWND window, int32_t x, int32_t y, int32_t width, int32_t height) {
  Dialog* d = DialogOf(window);
  if (d == nullptr) return nullptr;
  // A second call moves the existing area and returns the same handle, so its picture and
  // visibility survive.
  for (auto& c : d->controls) {
    if (c->previewArea) {  // one per dialog
      c->rect = {x, y, x + width, y + height};
      ApplyPlacement(c.get());
      return Handle(c.get());
    }
  }
  auto c = std::make_unique<Control>();
  c->dialog = d;
  c->previewArea = true;
  c->visible = false;
  c->rect = {x, y, x + width, y + height};
  c->widget = gtk_drawing_area_new();
  atk_object_set_accessible_id(gtk_widget_get_accessible(c->widget), "preview");
  // The handler keeps this pointer. It stays valid after the move into d->controls, which
  // transfers ownership but leaves the Control where it is. The area starts hidden and appears
  // through Show.
  g_signal_connect(c->widget, "draw", G_CALLBACK(DrawPicture), c.get());
  gtk_fixed_put(GTK_FIXED(d->fixed), c->widget, x, y);
  ApplyPlacement(c.get());
  ApplyVisibility(c.get());
  d->controls.push_back(std::move(c));
  return Handle(d->controls.back().get());
}

bool DrawArea(HWND window, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  Control* c = ControlOf(window);
  if (c == nullptr || !c->previewArea) return false;
  // The surface is reused while the size stays the same, so a running preview does not allocate
  // one for each frame.
  if (c->picture == nullptr || cairo_image_surface_get_width(c->picture) != width ||
      cairo_image_surface_get_height(c->picture) != height) {
    if (c->picture != nullptr) cairo_surface_destroy(c->picture);
    c->picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  }
  // Cairo reports a failed creation by returning a surface in an error state, not null, so the
  // status has to be checked before its pixels are touched.
  if (cairo_surface_status(c->picture) != CAIRO_STATUS_SUCCESS) return false;
  // Writing to the pixels directly requires a flush before and mark_dirty after; without the
  // latter cairo may go on drawing an older copy.
  cairo_surface_flush(c->picture);
  uint8_t* out = cairo_image_surface_get_data(c->picture);
  const int outStride = cairo_image_surface_get_stride(c->picture);
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* in = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    uint8_t* line = out + static_cast<std::size_t>(row) * static_cast<std::size_t>(outStride);
    for (int32_t col = 0; col < width; ++col) {
      // Input pixels are three bytes in the order blue, green, red; cairo wants a native 32-bit
      // value with red highest. The bytes 0x10, 0x20, 0x30 become 0x00302010. The two strides are
      // kept apart because rows may be padded differently.
      const uint32_t value = static_cast<uint32_t>(in[3 * col + 2]) << 16 |
                             static_cast<uint32_t>(in[3 * col + 1]) << 8 | in[ptrdiff_t{3} * col];
      std::memcpy(line + ptrdiff_t{4} * col, &value, 4);
    }
  }
  cairo_surface_mark_dirty(c->picture);
  ++c->pictures;
  gtk_widget_queue_draw(c->widget);
  return true;
}

const DialogsBackend kGtkDialogs = {
    .name = "gtk",
    .messageBox = MessageBoxEntry,
    .modalDialogs = true,
    .dialogBox = RunModal,
    .endDialog = End,
    .dialogItem = Item,
    .controlId = Id,
    .contextHelpId = HelpId,
    .isWindow = Exists,
    .sendMessage = Send,
    .enableWindow = Enable,
    .showWindow = Show,
    .setWindowText = SetText,
    .windowRect = WindowRect,
    .clientRect = ClientRect,
    .clientToScreen = ToScreen,
    .screenToClient = ToClient,
    .moveWindow = Move,
    .adjustWindowRect = Adjust,
    .activeWindow = Active,
    .setTimer = StartTimer,
    .killTimer = StopTimer,
    .trackPopupMenu = PopupMenu,
    .winHelp = NoHelpViewer,
    .openDocument = Open,
    .createPreviewArea = PreviewArea,
    .drawPreviewArea = DrawArea,
};

}  // namespace

FrameExtents CurrentFrame() { return gFrame; }

// Every message reaches the procedure through here, as a direct call; without a procedure the
// answer is 0. The procedure may end the dialog meanwhile, so callers that continue must look at
// `ended` again.
intptr_t CallProcedure(Dialog* d, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return d->procedure != nullptr ? d->procedure(Handle(d), message, wParam, lParam) : 0;
}

void Command(Control* c, uint32_t notification) {
  // The id goes in the low 16 bits and the notification above it: id 5 with notification 1 gives
  // 65536 + 5 = 65541. The cast to 16 bits keeps a negative id from overwriting the notification.
  CallProcedure(c->dialog, kWmCommand,
                static_cast<uintptr_t>(static_cast<uint16_t>(c->id)) | static_cast<uintptr_t>(notification) << 16,
                reinterpret_cast<intptr_t>(Handle(c)));
}

// No position is sent along, so the procedure has to ask the control named by lParam for it.
void Scrolled(Control* c) { CallProcedure(c->dialog, kWmHScroll, 0, reinterpret_cast<intptr_t>(Handle(c))); }

void ConnectEvents(Dialog* d) {
  // The handlers receive the plain Dialog pointer, which holds because Close destroys the window
  // before it deletes the dialog. The controls must have been built by now, as the loop below
  // connects those in the list.
  gtk_widget_add_events(d->window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(d->window, "key-press-event", G_CALLBACK(OnKey), d);
  g_signal_connect(d->window, "button-press-event", G_CALLBACK(OnButton), d);
  g_signal_connect(d->window, "button-release-event", G_CALLBACK(OnButton), d);
  g_signal_connect(d->window, "delete-event", G_CALLBACK(OnDelete), d);
  g_signal_connect(d->window, "configure-event", G_CALLBACK(OnConfigure), d);
  g_signal_connect(d->window, "map-event", G_CALLBACK(OnMap), d);
  // Controls with windows of their own see a right click first; an entry
  // keeps its own menu, as a Windows edit control does.
  for (auto& c : d->controls) {
    if (c->kind == DialogControlKind::Edit || (c->kind == DialogControlKind::UpDown && c->buddy != nullptr)) continue;
    g_signal_connect(c->widget, "button-press-event", G_CALLBACK(OnButton), d);
    g_signal_connect(c->widget, "button-release-event", G_CALLBACK(OnButton), d);
  }
}

namespace {

bool Usable() {
  // Decided at the first call and kept for the life of the process, so a display that becomes
  // available later is not noticed. Variables that are set but blank count as missing.
  static const bool usable = [] {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
    // The host's locale stays as it is (numbers are written with a point).
    if (gdk_display_get_default() == nullptr) gtk_disable_setlocale();
    // Unlike gtk_init, this reports a display that cannot be opened instead of ending the host
    // process.
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return usable;
}

}  // namespace

// Also counts a dialog still in its init message, and one that has ended but is not closed yet.
int OpenDialogs() { return static_cast<int>(gOpen.size()); }

void* DialogWindow(HWND dialog) {
  Dialog* d = DialogOf(dialog);
  return d != nullptr ? d->window : nullptr;
}

void* ControlWidget(HWND control) {
  Control* c = ControlOf(control);
  return c != nullptr ? c->widget : nullptr;
}

}  // namespace os::gtk

// Null tells the caller that GTK cannot be used here; otherwise the table is static and stays
// valid.
const os::DialogsBackend* HvGtkDialogs() { return os::gtk::Usable() ? &os::gtk::kGtkDialogs : nullptr; }
