// The GTK dialogs backend on an X display of the test's own (Xvfb): the
// localization library's two templates built as GTK widgets that fit their
// texts, in the template's tab order with their labels bound; the Windows
// messages answered by the widgets; keys, clicks and right clicks sent to
// the dialog's window as the X server would, turned into the procedure's
// messages; timers, the help popup, message boxes, nested dialogs, the
// preview area's pixels on the screen, documents opened with xdg-open.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkkeysyms.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/xvfb_display.h"
#include "dialogs/help_ids.h"
#include "localization/localization.h"
#include "os/dialog_template.h"
#include "os/dialogs.h"
#include "os/environment.h"
#include "os/gtk/dialogs_gtk.h"
#include "os/owner.h"
#include "os/resources.h"
#include "support/test_support.h"

// Under LeakSanitizer: fontconfig's caches, kept for the process's life
// once GTK laid out a text, and the accessibility bridge's connection to
// its bus, made when GTK starts wherever a session bus can be reached
// (tests/desktop/lsan_gtk.supp says the same for the host program).
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:atk_bridge_adaptor_init\n";
}
// The bridge's blocks are told by the bridge's frames, which the fast
// unwinder does not reach from inside libdbus and GLib.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
#endif

namespace {

constexpr uint16_t kConfigure = 200;
constexpr uint16_t kVideoSetup = 201;
constexpr intptr_t kLeftOpen = 99;  // what a dialog ends with that its script left open

gsl::owner<hvtest::XvfbDisplay*> gDisplay = nullptr;

class XEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    gDisplay = new hvtest::XvfbDisplay();
    // Keys and clicks below are sent to the dialog's X window as core
    // events, which GDK reads only without XInput 2 (the typed keys of
    // gtk_dialogs_test.sh go the whole way instead).
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    // Nor do they need GTK's accessibility bridge, whose search for a bus
    // where there is no D-Bus session (libdbus's autolaunch) leaves blocks
    // that LeakSanitizer reports; gtk_dialogs_test.sh drives it on a bus.
    setenv("NO_AT_BRIDGE", "1", 1);
  }
  void TearDown() override {
    delete gDisplay;
    gDisplay = nullptr;
  }
};
// NOLINTNEXTLINE(cppcoreguidelines-owning-memory): GoogleTest owns the environments and deletes them
testing::Environment* const kX = testing::AddGlobalTestEnvironment(new XEnvironment);

struct Heard {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  int32_t helpControl = 0;  // WM_HELP: the HelpInfo's control id and context id
  uintptr_t helpContext = 0;
};

// What a test does with its dialog: at WM_INITDIALOG, once it is on the
// screen, and on any message (answering it when `answer` returns true).
struct Script {
  std::function<void(HWND)> init;
  std::function<void(HWND)> shown;
  std::function<bool(HWND, uint32_t, uintptr_t, intptr_t, intptr_t*)> answer;
  std::vector<Heard> heard;
  guint waiting = 0;
  int tries = 0;
  bool ended = false;
};
Script* gScript = nullptr;

GtkWidget* Window(HWND dialog) { return static_cast<GtkWidget*>(os::gtk::DialogWindow(dialog)); }
GtkWidget* Widget(HWND dialog, int id) {
  return static_cast<GtkWidget*>(os::gtk::ControlWidget(os::DialogItem(dialog, id)));
}

// Lets GTK and the X server catch up for about `ms` milliseconds.
void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
}

void Key(HWND dialog, guint keyval, GdkModifierType modifiers = static_cast<GdkModifierType>(0)) {
  GdkWindow* window = gtk_widget_get_window(Window(dialog));
  gdk_test_simulate_key(window, -1, -1, keyval, modifiers, GDK_KEY_PRESS);
  gdk_test_simulate_key(window, -1, -1, keyval, modifiers, GDK_KEY_RELEASE);
  Pump(40);
}

// A press and release of `button` at the middle of control `id` (0: at x, y of the client area).
void Click(HWND dialog, int id, guint button, int x = 0, int y = 0) {
  if (id != 0) {
    os::WindowRectangle r{};
    os::DialogWindowRect(os::DialogItem(dialog, id), &r);
    os::DialogPoint p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    os::DialogScreenToClient(dialog, &p);
    x = p.x;
    y = p.y;
  }
  GdkWindow* window = gtk_widget_get_window(Window(dialog));
  gdk_test_simulate_button(window, x, y, button, static_cast<GdkModifierType>(0), GDK_BUTTON_PRESS);
  gdk_test_simulate_button(window, x, y, button, static_cast<GdkModifierType>(0), GDK_BUTTON_RELEASE);
  Pump(40);
}

gboolean WhenShown(gpointer data) {
  HWND dialog = static_cast<HWND>(data);
  Script* s = gScript;
  if (!gtk_widget_get_mapped(Window(dialog)) && ++s->tries < 300) return G_SOURCE_CONTINUE;
  s->waiting = 0;
  Pump(30);
  if (s->shown) s->shown(dialog);
  if (!s->ended) os::EndDialogBox(dialog, kLeftOpen);
  return G_SOURCE_REMOVE;
}

intptr_t Procedure(HWND dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Script* s = gScript;
  Heard h{message, wParam, lParam};
  if (message == os::kWmHelp) {
    const auto* info = reinterpret_cast<const os::HelpInfo*>(lParam);
    h.helpControl = info->controlId;
    h.helpContext = info->contextId;
  }
  s->heard.push_back(h);
  intptr_t result = 0;
  if (message == os::kWmInitDialog) s->ended = false;
  if (s->answer && s->answer(dialog, message, wParam, lParam, &result)) return result;
  if (message == os::kWmInitDialog) {
    if (s->init) s->init(dialog);
    s->waiting = g_timeout_add(10, WhenShown, dialog);
    return 1;
  }
  return 0;
}

// Ends the dialog of the script running now.
void End(HWND dialog, intptr_t result) {
  gScript->ended = true;
  os::EndDialogBox(dialog, result);
}

intptr_t RunDialog(uint16_t templateId, Script& script, HWND owner = nullptr) {
  Script* outer = gScript;
  gScript = &script;
  const intptr_t result = os::RunDialogBox(GetLocaleDLLInstance(), templateId, owner, Procedure, 0);
  if (script.waiting != 0) g_source_remove(script.waiting);
  gScript = outer;
  return result;
}

int Count(const Script& s, uint32_t message, uintptr_t wParam) {
  int n = 0;
  for (const Heard& h : s.heard) n += h.message == message && h.wParam == wParam ? 1 : 0;
  return n;
}

const os::DialogTemplate& Template(uint16_t id) {
  static os::DialogTemplate parsed[2];
  os::DialogTemplate& t = parsed[id == kConfigure ? 0 : 1];
  os::ResourceBytes bytes{};
  EXPECT_TRUE(os::FindModuleResource(GetLocaleDLLInstance(), os::ResourceType::Dialog, id, &bytes));
  EXPECT_TRUE(bytes.data != nullptr && os::ParseDialogTemplate(bytes.data, bytes.size, &t));
  return t;
}

std::string LabelText(GtkWidget* w) { return gtk_label_get_text(GTK_LABEL(w)); }

class GtkDialogs : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gDisplay != nullptr && gDisplay->ok()) << (gDisplay != nullptr ? gDisplay->error() : "");
    ASSERT_NE(HvGtkDialogs(), nullptr) << "GTK cannot open " << gDisplay->name();
    os::SetDialogsBackend(HvGtkDialogs());
  }
  void TearDown() override {
    os::SetDialogsBackend(nullptr);
    EXPECT_EQ(os::gtk::OpenDialogs(), 0) << "a dialog left open";
  }
};

// ---------------------------------------------------------------- choice

TEST_F(GtkDialogs, AreThePlatformsDialogsWhenADisplayOpens) {
  EXPECT_STREQ(os::PlatformDialogs().name, "gtk");
  // The library the dialogs service loads beside this program is the one this program links.
  EXPECT_EQ(os::FindDialogsBackend("gtk"), HvGtkDialogs());
  EXPECT_EQ(&os::PlatformDialogs(), HvGtkDialogs());
  EXPECT_STREQ(os::FindDialogsBackend("console")->name, "console");
  EXPECT_TRUE(HvGtkDialogs()->modalDialogs);
  os::SetDialogsBackend(nullptr);
  os::PutEnvironment("HV_DIALOGS=");
  EXPECT_TRUE(os::ModalDialogsAvailable());
  os::PutEnvironment("HV_DIALOGS=console");
  EXPECT_FALSE(os::ModalDialogsAvailable()) << "HV_DIALOGS chooses";
  os::PutEnvironment("HV_DIALOGS=");
}

// ---------------------------------------------------------------- building

// Every control of both templates, as the widget of its kind.
TEST_F(GtkDialogs, BuildEveryControlOfBothTemplatesAsItsWidget) {
  for (uint16_t id : {kConfigure, kVideoSetup}) {
    const os::DialogTemplate& t = Template(id);
    Script s;
    s.init = [&](HWND d) {
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Window(d))), t.title);
      for (int i = 0; i < t.itemCount; ++i) {
        const os::DialogItemTemplate& item = t.items[i];
        if (item.id <= 0) continue;
        SCOPED_TRACE("control " + std::to_string(item.id));
        HWND control = os::DialogItem(d, item.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(os::ControlId(control), item.id);
        EXPECT_EQ(os::ContextHelpId(control), item.helpId);
        GtkWidget* w = Widget(d, item.id);
        switch (item.kind) {
          case os::DialogControlKind::Trackbar:
            EXPECT_TRUE(GTK_IS_SCALE(w));
            break;
          case os::DialogControlKind::ComboBox:
            EXPECT_TRUE(GTK_IS_COMBO_BOX_TEXT(w));
            break;
          case os::DialogControlKind::CheckBox:
            EXPECT_TRUE(GTK_IS_CHECK_BUTTON(w));
            break;
          case os::DialogControlKind::PushButton:
            EXPECT_TRUE(GTK_IS_BUTTON(w) && !GTK_IS_TOGGLE_BUTTON(w));
            break;
          case os::DialogControlKind::Label:
            EXPECT_TRUE(GTK_IS_LABEL(w));
            break;
          case os::DialogControlKind::Edit:
          case os::DialogControlKind::UpDown:
            EXPECT_TRUE(GTK_IS_SPIN_BUTTON(w));
            break;
          default:
            ADD_FAILURE() << "a control of no kind";
        }
        // A spin button is named by its entry's id.
        if (item.kind != os::DialogControlKind::UpDown) {
          EXPECT_STREQ(atk_object_get_accessible_id(gtk_widget_get_accessible(w)), std::to_string(item.id).c_str());
        }
      }
    };
    EXPECT_EQ(RunDialog(id, s), kLeftOpen);
  }
}

// An up-down and the entry before it are one spin button; '&' mnemonics
// are GTK's, and a label leads to its control.
TEST_F(GtkDialogs, BindLabelsAndSpinEntriesAsTheTemplateMeansThem) {
  Script s;
  s.init = [](HWND d) {
    EXPECT_EQ(Widget(d, 1007), Widget(d, 1008)) << "the sleep delay";
    EXPECT_EQ(Widget(d, 1009), Widget(d, 1010)) << "the frequency";
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Widget(d, 1006))), "_Video Setup...");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Widget(d, 1011))), "S_leep mode: blank the screen after");
    EXPECT_TRUE(gtk_widget_has_default(Widget(d, os::kIdOk)) || gtk_widget_get_can_default(Widget(d, os::kIdOk)));
    // Each label with a mnemonic, and the control it leads to.
    const struct {
      const char* label;
      int control;
    } rows[] = {{"Object:", 1000},
                {"Sensitivity:", 1001},
                {"Weight:", 1002},
                {"Maximum speed:", 1013},
                {"Balance and gain every", 1010}};
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(Window(d)))));
    for (const auto& row : rows) {
      GtkWidget* found = nullptr;
      for (GList* c = children; c != nullptr; c = c->next) {
        if (GTK_IS_LABEL(c->data) && LabelText(GTK_WIDGET(c->data)) == row.label) found = GTK_WIDGET(c->data);
      }
      ASSERT_NE(found, nullptr) << row.label;
      EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(found)), Widget(d, row.control)) << row.label;
      EXPECT_NE(gtk_label_get_mnemonic_keyval(GTK_LABEL(found)), static_cast<guint>(GDK_KEY_VoidSymbol)) << row.label;
    }
    g_list_free(children);
  };
  EXPECT_EQ(RunDialog(kConfigure, s), kLeftOpen);
}

// On the screen: every widget has at least the room it asks for (no text
// is cut), in its place, within the dialog, over no other.
TEST_F(GtkDialogs, LayOutBothTemplatesSoThatEveryTextFitsAndNothingOverlaps) {
  for (uint16_t id : {kConfigure, kVideoSetup}) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    const os::DialogTemplate& t = Template(id);
    Script s;
    s.shown = [&](HWND d) {
      os::WindowRectangle client{};
      ASSERT_TRUE(os::DialogClientRect(d, &client));
      EXPECT_EQ(gtk_widget_get_allocated_width(Window(d)), client.right);
      EXPECT_EQ(gtk_widget_get_allocated_height(Window(d)), client.bottom);
      // Every text (labels, and the labels in buttons, check boxes and
      // frames) gets the room its letters take, inside its widget.
      std::vector<GtkWidget*> labels;
      std::function<void(GtkWidget*)> collect = [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w)) labels.push_back(w);
        if (GTK_IS_CONTAINER(w) && !GTK_IS_COMBO_BOX(w) && !GTK_IS_SPIN_BUTTON(w)) {
          GList* children = gtk_container_get_children(GTK_CONTAINER(w));
          for (GList* c = children; c != nullptr; c = c->next) collect(GTK_WIDGET(c->data));
          g_list_free(children);
        }
        if (GTK_IS_FRAME(w) && gtk_frame_get_label_widget(GTK_FRAME(w)) != nullptr)
          labels.push_back(gtk_frame_get_label_widget(GTK_FRAME(w)));
      };
      collect(Window(d));
      for (GtkWidget* label : labels) {
        if (!gtk_widget_is_visible(label)) continue;
        const char* text = gtk_label_get_text(GTK_LABEL(label));
        int width = 0, height = 0;
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &width, &height);
        GtkAllocation a;
        gtk_widget_get_allocation(label, &a);
        EXPECT_GE(a.width, width) << "cut: " << text;
        EXPECT_GE(a.height, height) << "cut: " << text;
      }
      // What each control covers (a label: its text, as it is aligned)
      // lies within the dialog and over no other.
      std::vector<std::pair<std::string, GtkAllocation>> placed;
      GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(Window(d)))));
      for (GList* c = children; c != nullptr; c = c->next) {
        GtkWidget* w = GTK_WIDGET(c->data);
        if (!gtk_widget_get_visible(w)) continue;
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        std::string what = G_OBJECT_TYPE_NAME(w);
        if (GTK_IS_LABEL(w)) {
          what = gtk_label_get_text(GTK_LABEL(w));
          int width = 0, height = 0;
          pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(w)), &width, &height);
          a.x += static_cast<int>(gtk_label_get_xalign(GTK_LABEL(w)) * (a.width - std::min(width, a.width)));
          a.width = std::min(width, a.width);
        } else if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr) {
          what = gtk_button_get_label(GTK_BUTTON(w));
        }
        EXPECT_GE(a.x, 0) << what;
        EXPECT_GE(a.y, 0) << what;
        EXPECT_LE(a.x + a.width, client.right) << what;
        EXPECT_LE(a.y + a.height, client.bottom) << what;
        if (!GTK_IS_FRAME(w)) placed.push_back({what, a});
      }
      g_list_free(children);
      for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
          const GtkAllocation& a = placed[i].second;
          const GtkAllocation& b = placed[j].second;
          const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                             b.y + b.height <= a.y;
          EXPECT_TRUE(apart) << placed[i].first << " at " << a.x << "," << a.y << " overlaps " << placed[j].first
                             << " at " << b.x << "," << b.y;
        }
      }
      // The controls' rectangles are where the widgets are.
      for (int i = 0; i < t.itemCount; ++i) {
        if (t.items[i].id <= 0 || t.items[i].kind == os::DialogControlKind::UpDown) continue;
        os::WindowRectangle r{};
        os::DialogWindowRect(os::DialogItem(d, t.items[i].id), &r);
        os::DialogPoint corner{r.left, r.top};
        os::DialogScreenToClient(d, &corner);
        GtkAllocation a;
        gtk_widget_get_allocation(Widget(d, t.items[i].id), &a);
        EXPECT_EQ(corner.x, a.x) << t.items[i].id;
        EXPECT_EQ(corner.y, a.y) << t.items[i].id;
        EXPECT_EQ(r.right - r.left, a.width) << t.items[i].id;
      }
    };
    EXPECT_EQ(RunDialog(id, s), kLeftOpen);
  }
}

// The tab order is the template's, over the controls with a tab stop.
TEST_F(GtkDialogs, TabThroughTheControlsInTheTemplatesOrder) {
  const os::DialogTemplate& t = Template(kConfigure);
  std::vector<int> expected;
  for (int i = 0; i < t.itemCount; ++i) {
    const os::DialogItemTemplate& item = t.items[i];
    if ((item.style & os::kStyleTabStop) != 0 && item.id > 0) expected.push_back(item.id);
  }
  Script s;
  std::vector<int> seen;
  // A combo box without items takes no focus (GTK): the object list has its objects.
  s.init = [](HWND d) {
    os::SendDialogMessage(os::DialogItem(d, 1000), os::kCbAddString, 0, reinterpret_cast<intptr_t>("Globe"));
  };
  s.shown = [&](HWND d) {
    for (std::size_t n = 0; n < expected.size(); ++n) {
      int id = 0;
      for (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(Window(d))); focus != nullptr && id == 0;
           focus = gtk_widget_get_parent(focus)) {
        for (int i = 0; i < t.itemCount; ++i) {
          if (t.items[i].id > 0 && Widget(d, t.items[i].id) == focus && id == 0) id = t.items[i].id;
        }
      }
      seen.push_back(id == 1009 ? 1010 : id);
      Key(d, GDK_KEY_Tab);
    }
  };
  RunDialog(kConfigure, s);
  // The sleep delay starts disabled (no sleep mode in a fresh template), so Tab passes it.
  EXPECT_EQ(seen, expected);
}

// ---------------------------------------------------------------- messages

TEST_F(GtkDialogs, AnswerTheControlMessagesAsWindowsDoesAndShowTheResult) {
  Script s;
  s.init = [](HWND d) {
    HWND bar = os::DialogItem(d, 1001);
    GtkRange* range = GTK_RANGE(Widget(d, 1001));
    os::SendDialogMessage(bar, os::kTbmSetRangeMin, 1, 25);
    os::SendDialogMessage(bar, os::kTbmSetRangeMax, 1, 75);
    os::SendDialogMessage(bar, os::kTbmSetTicFreq, 5, 0);
    EXPECT_EQ(os::SendDialogMessage(bar, os::kTbmSetLineSize, 0, 5), 1) << "the previous line size";
    os::SendDialogMessage(bar, os::kTbmSetPos, 1, 90);
    EXPECT_EQ(os::SendDialogMessage(bar, os::kTbmGetPos, 0, 0), 75) << "kept within the range";
    EXPECT_EQ(gtk_range_get_value(range), 75);
    os::SendDialogMessage(bar, os::kTbmSetPos, 1, 60);
    EXPECT_EQ(gtk_range_get_value(range), 60);
    GtkAdjustment* adjustment = gtk_range_get_adjustment(range);
    EXPECT_EQ(gtk_adjustment_get_lower(adjustment), 25);
    EXPECT_EQ(gtk_adjustment_get_upper(adjustment), 75);
    EXPECT_EQ(gtk_adjustment_get_step_increment(adjustment), 5);
    EXPECT_EQ(gtk_adjustment_get_page_increment(adjustment), 10) << "a fifth of the range";

    HWND spin = os::DialogItem(d, 1009);
    GtkEntry* entry = GTK_ENTRY(Widget(d, 1010));
    os::SendDialogMessage(spin, os::kUdmSetRange, 0, (10 << 16) | 600);
    EXPECT_EQ(os::SendDialogMessage(spin, os::kUdmGetRange, 0, 0), (10 << 16) | 600);
    os::SendDialogMessage(spin, os::kUdmSetPos, 0, 700);
    EXPECT_EQ(os::SendDialogMessage(spin, os::kUdmGetPos, 0, 0), 600);
    EXPECT_STREQ(gtk_entry_get_text(entry), "600");
    os::SendDialogMessage(spin, os::kUdmSetPos, 0, 120);
    EXPECT_STREQ(gtk_entry_get_text(entry), "120");
    gtk_entry_set_text(entry, "45");  // as if typed: an entry's change notifies nobody
    EXPECT_EQ(os::SendDialogMessage(spin, os::kUdmGetPos, 0, 0), 45);
    gtk_entry_set_text(entry, "5");  // below the range: the last position, and an error
    EXPECT_EQ(os::SendDialogMessage(spin, os::kUdmGetPos, 0, 0), 0x10000 | 45);

    HWND list = os::DialogItem(d, 1000);
    GtkComboBox* combo = GTK_COMBO_BOX(Widget(d, 1000));
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbAddString, 0, reinterpret_cast<intptr_t>("Globe")), 0);
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbAddString, 0, reinterpret_cast<intptr_t>("Rubber duck")), 1);
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbAddString, 0, reinterpret_cast<intptr_t>("Caf\xe9")), 2)
        << "a Windows-1252 text";
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbGetCount, 0, 0), 3);
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbGetCurSel, 0, 0), os::kComboError);
    EXPECT_EQ(
        os::SendDialogMessage(list, os::kCbSelectString, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>("rub")),
        1);
    EXPECT_EQ(gtk_combo_box_get_active(combo), 1);
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbSelectString, static_cast<uintptr_t>(-1),
                                    reinterpret_cast<intptr_t>("Zeppelin")),
              os::kComboError);
    EXPECT_EQ(gtk_combo_box_get_active(combo), 1) << "the selection kept";
    os::SendDialogMessage(list, os::kCbSetItemData, 2, 1234);
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbGetItemData, 2, 0), 1234);
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbGetLbTextLen, 2, 0), 4);
    char text[8] = "";
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbGetLbText, 2, reinterpret_cast<intptr_t>(text)), 4);
    EXPECT_STREQ(text, "Caf\xe9") << "as the program gave it";
    os::SendDialogMessage(list, os::kCbSetCurSel, 2, 0);
    gchar* shown = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    EXPECT_STREQ(shown, "Caf\xc3\xa9");
    g_free(shown);
    EXPECT_EQ(os::SendDialogMessage(list, os::kCbSetCurSel, 7, 0), os::kComboError);
    EXPECT_EQ(gtk_combo_box_get_active(combo), -1);

    HWND mute = os::DialogItem(d, 1012);
    os::SendDialogMessage(mute, os::kBmSetCheck, os::kChecked, 0);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget(d, 1012))));
    EXPECT_EQ(os::SendDialogMessage(mute, os::kBmGetCheck, 0, 0), os::kChecked);

    os::SetDialogWindowText(os::DialogItem(d, 1006), "&Camera...");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Widget(d, 1006))), "_Camera...");
    os::EnableDialogWindow(os::DialogItem(d, 1008), false);
    EXPECT_TRUE(gtk_widget_get_sensitive(Widget(d, 1007)) == FALSE);
    os::EnableDialogWindow(os::DialogItem(d, 1008), true);
    os::EnableDialogWindow(os::DialogItem(d, 1007), true);
    EXPECT_TRUE(gtk_widget_get_sensitive(Widget(d, 1007)));
    os::ShowDialogWindow(os::DialogItem(d, 1014), false);
    EXPECT_FALSE(gtk_widget_get_visible(Widget(d, 1014)));
  };
  EXPECT_EQ(RunDialog(kConfigure, s), kLeftOpen);
  // Messages the program sent caused no notification.
  for (std::size_t i = 0; i < s.heard.size(); ++i) {
    EXPECT_NE(s.heard[i].message, os::kWmCommand) << "a notification for the program's own change";
    EXPECT_NE(s.heard[i].message, os::kWmHScroll);
  }
}

TEST_F(GtkDialogs, ClickAProgramsButtonAsTheUserWould) {
  Script s;
  s.init = [](HWND d) {
    os::SendDialogMessage(os::DialogItem(d, 1011), os::kBmClick, 0, 0);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget(d, 1011))));
    os::SendDialogMessage(os::DialogItem(d, 1006), os::kBmClick, 0, 0);
  };
  RunDialog(kConfigure, s);
  EXPECT_EQ(Count(s, os::kWmCommand, 1011), 1);
  EXPECT_EQ(Count(s, os::kWmCommand, 1006), 1);
}

// ---------------------------------------------------------------- the user

// What keys and clicks on the dialog's window become: (name, what is done,
// the message and wParam the procedure must hear).
TEST_F(GtkDialogs, TurnTheUsersKeysAndClicksIntoTheProceduresMessages) {
  struct Row {
    const char* what;
    std::function<void(HWND)> act;
    uint32_t message;
    uintptr_t wParam;
  };
  const Row rows[] = {
      {"Escape", [](HWND d) { Key(d, GDK_KEY_Escape); }, os::kWmCommand, os::kIdCancel},
      {"Enter on a trackbar presses the default button",
       [](HWND d) {
         gtk_widget_grab_focus(Widget(d, 1001));
         Key(d, GDK_KEY_Return);
       },
       os::kWmCommand, os::kIdOk},
      {"Enter on Cancel presses it",
       [](HWND d) {
         gtk_widget_grab_focus(Widget(d, os::kIdCancel));
         Key(d, GDK_KEY_Return);
       },
       os::kWmCommand, os::kIdCancel},
      {"a click on a help button", [](HWND d) { Click(d, 1015, 1); }, os::kWmCommand, 1015},
      {"a click on the mute box", [](HWND d) { Click(d, 1012, 1); }, os::kWmCommand, 1012},
      {"Space on the mute box",
       [](HWND d) {
         gtk_widget_grab_focus(Widget(d, 1012));
         Key(d, GDK_KEY_space);
       },
       os::kWmCommand, 1012},
      {"the window's close button",
       [](HWND d) {
         GdkEvent* event = gdk_event_new(GDK_DELETE);
         event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(Window(d))));
         gtk_main_do_event(event);
         gdk_event_free(event);
         Pump(20);
       },
       os::kWmCommand, os::kIdCancel},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Script s;
    s.shown = row.act;
    EXPECT_EQ(RunDialog(kConfigure, s), kLeftOpen);
    EXPECT_EQ(Count(s, row.message, row.wParam | (static_cast<uintptr_t>(os::kNotifyClicked) << 16)), 1);
  }
}

// A trackbar moves as a Windows one does: by its line size for the arrows,
// a fifth of its range for the page keys, to its ends for Home and End.
TEST_F(GtkDialogs, MoveATrackbarByItsStepsWithTheKeys) {
  const struct {
    guint key;
    int32_t position;
  } rows[] = {{GDK_KEY_Right, 55}, {GDK_KEY_Right, 60},     {GDK_KEY_Left, 55},    {GDK_KEY_Up, 50},
              {GDK_KEY_Down, 55},  {GDK_KEY_Page_Down, 65}, {GDK_KEY_Page_Up, 55}, {GDK_KEY_End, 75},
              {GDK_KEY_Right, 75}, {GDK_KEY_Home, 25},      {GDK_KEY_Left, 25}};
  Script s;
  std::vector<int32_t> positions;
  s.init = [](HWND d) {
    HWND bar = os::DialogItem(d, 1001);
    os::SendDialogMessage(bar, os::kTbmSetRangeMin, 1, 25);
    os::SendDialogMessage(bar, os::kTbmSetRangeMax, 1, 75);
    os::SendDialogMessage(bar, os::kTbmSetLineSize, 0, 5);
    os::SendDialogMessage(bar, os::kTbmSetPos, 1, 50);
  };
  s.shown = [&](HWND d) {
    gtk_widget_grab_focus(Widget(d, 1001));
    for (const auto& row : rows) {
      Key(d, row.key);
      positions.push_back(static_cast<int32_t>(os::SendDialogMessage(os::DialogItem(d, 1001), os::kTbmGetPos, 0, 0)));
      EXPECT_EQ(gtk_range_get_value(GTK_RANGE(Widget(d, 1001))), positions.back());
    }
  };
  RunDialog(kConfigure, s);
  ASSERT_EQ(positions.size(), std::size(rows));
  for (std::size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i], rows[i].position) << "key " << i;
  int scrolls = 0;
  for (const Heard& h : s.heard) scrolls += h.message == os::kWmHScroll ? 1 : 0;
  EXPECT_EQ(scrolls, static_cast<int>(std::size(rows)));
}

// F1 asks for help on the focused control; Shift+F10 and a right click ask
// for the context menu of the control under it (at a point inside it), and
// of the dialog itself for a label or a disabled control.
TEST_F(GtkDialogs, AskForHelpAndTheContextMenuOnTheRightWindow) {
  Script s;
  std::vector<int> clicked;  // -1: the dialog
  std::vector<os::DialogPoint> points;
  s.answer = [&](HWND d, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t*) {
    if (message == os::kWmContextMenu) {
      const HWND window = reinterpret_cast<HWND>(wParam);
      clicked.push_back(window == d ? -1 : os::ControlId(window));
      points.push_back({static_cast<int32_t>(lParam & 0xFFFF), static_cast<int32_t>((lParam >> 16) & 0xFFFF)});
    }
    return false;
  };
  std::vector<os::WindowRectangle> rects;
  s.shown = [&](HWND d) {
    os::EnableDialogWindow(os::DialogItem(d, 1008), false);
    os::EnableDialogWindow(os::DialogItem(d, 1007), false);
    gtk_widget_grab_focus(Widget(d, 1002));
    Key(d, GDK_KEY_F1);
    Key(d, GDK_KEY_F10, GDK_SHIFT_MASK);
    for (int id : {1013, 1014, 1012, 1000, 1008}) {
      os::WindowRectangle r{};
      os::DialogWindowRect(os::DialogItem(d, id), &r);
      rects.push_back(r);
      Click(d, id, 3);
    }
    // The "Low" label left of the sensitivity bar.
    os::WindowRectangle bar{};
    os::DialogWindowRect(os::DialogItem(d, 1001), &bar);
    os::DialogPoint low{bar.left - 10, (bar.top + bar.bottom) / 2};
    os::DialogScreenToClient(d, &low);
    Click(d, 0, 3, low.x, low.y);
  };
  RunDialog(kConfigure, s);
  std::vector<Heard> help;
  for (const Heard& h : s.heard) {
    if (h.message == os::kWmHelp) help.push_back(h);
  }
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].helpControl, 1002);
  EXPECT_EQ(help[0].helpContext, static_cast<uintptr_t>(HV_HELP_WEIGHT));
  EXPECT_EQ(clicked, (std::vector<int>{1002, 1013, 1014, 1012, 1000, -1, -1}));
  ASSERT_EQ(points.size(), 7u);
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_GE(points[i].x, rects[i - 1].left);
    EXPECT_LT(points[i].x, rects[i - 1].right);
    EXPECT_GE(points[i].y, rects[i - 1].top);
    EXPECT_LT(points[i].y, rects[i - 1].bottom);
  }
}

// The help popup: its item chosen with the keys, or the menu left with Escape.
TEST_F(GtkDialogs, ShowThePopupMenuAndAnswerTheChosenItem) {
  for (const bool choose : {true, false}) {
    Script s;
    int answered = -1;
    s.shown = [&](HWND d) {
      g_timeout_add(
          150,
          +[](gpointer data) -> gboolean {
            const bool pick = *static_cast<bool*>(data);
            for (GList* w = gtk_window_list_toplevels(); w != nullptr; w = w->next) {
              GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
              if (child == nullptr || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
              GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(w->data));
              if (pick) {
                gdk_test_simulate_key(window, -1, -1, GDK_KEY_Down, static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
                gdk_test_simulate_key(window, -1, -1, GDK_KEY_Down, static_cast<GdkModifierType>(0), GDK_KEY_RELEASE);
                gdk_test_simulate_key(window, -1, -1, GDK_KEY_Return, static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
              } else {
                gdk_test_simulate_key(window, -1, -1, GDK_KEY_Escape, static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
              }
            }
            return G_SOURCE_REMOVE;
          },
          const_cast<bool*>(&choose));
      os::WindowRectangle r{};
      os::DialogWindowRect(os::DialogItem(d, 1001), &r);
      const os::PopupMenuItem item{1, "&What's This?"};
      answered = os::ShowPopupMenu(os::DialogItem(d, 1001), &item, 1, r.left + 5, r.top + 5);
    };
    RunDialog(kConfigure, s);
    EXPECT_EQ(answered, choose ? 1 : 0);
  }
}

// ---------------------------------------------------------------- the rest of the service

TEST_F(GtkDialogs, FireTimersUntilTheyAreStopped) {
  Script s;
  int fired = 0, afterStop = -1;
  s.answer = [&](HWND, uint32_t message, uintptr_t wParam, intptr_t, intptr_t*) {
    if (message == os::kWmTimer && wParam == 7) ++fired;
    return false;
  };
  s.shown = [&](HWND d) {
    EXPECT_EQ(os::StartDialogTimer(d, 7, 20), 7u);
    for (int i = 0; i < 100 && fired < 3; ++i) Pump(10);
    EXPECT_GE(fired, 3);
    EXPECT_TRUE(os::StopDialogTimer(d, 7));
    EXPECT_FALSE(os::StopDialogTimer(d, 7)) << "stopped already";
    afterStop = fired;
    Pump(100);
  };
  RunDialog(kConfigure, s);
  EXPECT_EQ(fired, afterStop);
}

TEST_F(GtkDialogs, PlaceAndMeasureDialogsAndControlsInPixels) {
  Script s;
  s.shown = [](HWND d) {
    os::WindowRectangle outer{0, 0, 700, 650};
    ASSERT_TRUE(os::AdjustDialogWindowRect(&outer, os::kStyleCaption, false));
    EXPECT_EQ(outer.right - outer.left, 700) << "no window manager's frame here";
    ASSERT_TRUE(os::MoveDialogWindow(d, 60, 40, 700, 650, true));
    os::WindowRectangle r{}, client{};
    ASSERT_TRUE(os::DialogWindowRect(d, &r));
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 40);
    ASSERT_TRUE(os::DialogClientRect(d, &client));
    EXPECT_EQ(client.right, 700);
    EXPECT_EQ(client.bottom, 650);
    HWND ok = os::DialogItem(d, os::kIdOk);
    ASSERT_TRUE(os::MoveDialogWindow(ok, 10, 20, 90, 40, true));
    os::DialogPoint p{0, 0};
    ASSERT_TRUE(os::DialogClientToScreen(ok, &p));
    EXPECT_EQ(p.x, 70);
    EXPECT_EQ(p.y, 60);
    ASSERT_TRUE(os::DialogScreenToClient(d, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    Pump(150);
    // The X server agrees.
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(Window(d)), &x, &y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(gtk_widget_get_allocated_width(Window(d)), 700);
    EXPECT_EQ(gtk_widget_get_allocated_height(Window(d)), 650);
    GtkAllocation a;
    gtk_widget_get_allocation(Widget(d, os::kIdOk), &a);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 20);
    EXPECT_EQ(a.width, 90);
    EXPECT_EQ(a.height, 40);
    EXPECT_EQ(os::ActiveWindow(), d);
  };
  RunDialog(kConfigure, s);
  EXPECT_EQ(os::ActiveWindow(), nullptr);
}

// The picture a preview area shows, read back from the X server.
TEST_F(GtkDialogs, ShowAPreviewPictureScaledToItsArea) {
  Script s;
  s.shown = [](HWND d) {
    HWND area = os::CreatePreviewArea(d, 20, 30, 40, 20);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(os::CreatePreviewArea(d, 10, 100, 80, 40), area) << "one per dialog";
    // Four pixels, blue-green-red: red, green / blue, white; shown at 80 x 40.
    const uint8_t pixels[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    EXPECT_TRUE(os::DrawPreviewArea(area, pixels, 2, 2, 8));
    EXPECT_TRUE(os::ShowDialogWindow(area, true));
    Pump(150);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(Window(d)), 10, 100, 80, 40);
    ASSERT_NE(shot, nullptr);
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    const struct {
      int x, y;
      guchar r, g, b;
    } spots[] = {{20, 10, 255, 0, 0}, {60, 10, 0, 255, 0}, {20, 30, 0, 0, 255}, {60, 30, 255, 255, 255}};
    for (const auto& spot : spots) {
      const guchar* px = p + static_cast<ptrdiff_t>(spot.y) * stride + static_cast<ptrdiff_t>(spot.x) * n;
      // Scaled smoothly: the middle of each picture's pixel is (nearly) its colour.
      EXPECT_NEAR(px[0], spot.r, 12) << spot.x << "," << spot.y;
      EXPECT_NEAR(px[1], spot.g, 12) << spot.x << "," << spot.y;
      EXPECT_NEAR(px[2], spot.b, 12) << spot.x << "," << spot.y;
    }
    g_object_unref(shot);
  };
  RunDialog(kVideoSetup, s);
}

TEST_F(GtkDialogs, WarnInAMessageBoxOverTheDialog) {
  Script s;
  int answer = 0;
  std::string seen;
  s.shown = [&](HWND d) {
    g_timeout_add(
        100,
        +[](gpointer data) -> gboolean {
          auto* out = static_cast<std::string*>(data);
          for (GList* w = gtk_window_list_toplevels(); w != nullptr; w = w->next) {
            if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_mapped(GTK_WIDGET(w->data))) continue;
            GtkMessageType type;
            gchar* text = nullptr;
            g_object_get(w->data, "message-type", &type, "text", &text, nullptr);
            *out = std::string(gtk_window_get_title(GTK_WINDOW(w->data))) + "|" + text + "|" +
                   (type == GTK_MESSAGE_WARNING ? "warning" : "other") + "|" +
                   (gtk_window_get_transient_for(GTK_WINDOW(w->data)) != nullptr ? "owned" : "alone");
            g_free(text);
            GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(w->data));
            gdk_test_simulate_key(window, -1, -1, GDK_KEY_Return, static_cast<GdkModifierType>(0), GDK_KEY_PRESS);
            gdk_test_simulate_key(window, -1, -1, GDK_KEY_Return, static_cast<GdkModifierType>(0), GDK_KEY_RELEASE);
          }
          return G_SOURCE_REMOVE;
        },
        &seen);
    answer = os::ShowMessageBox(d, "Choose another size.", "Video Setup", os::kMessageBoxIconWarning);
  };
  RunDialog(kVideoSetup, s);
  EXPECT_EQ(answer, os::kMessageBoxAnswerOk);
  EXPECT_EQ(seen, "Video Setup|Choose another size.|warning|owned");
}

// A dialog opened from a dialog's command is modal over it and active
// until it ends; one ended during its initialisation never shows.
TEST_F(GtkDialogs, RunANestedDialogModalOverItsOwner) {
  Script inner;
  bool innerShown = false;
  inner.shown = [&](HWND d) {
    innerShown = true;
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(Window(d))));
    EXPECT_EQ(os::ActiveWindow(), d);
    End(d, 5);
  };
  Script outer;
  intptr_t innerResult = 0;
  outer.shown = [&](HWND d) {
    GtkWidget* outerWindow = Window(d);
    inner.init = [&](HWND id) {
      EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(Window(id))), GTK_WINDOW(outerWindow));
    };
    innerResult = RunDialog(kVideoSetup, inner, os::ActiveWindow());
    EXPECT_EQ(os::ActiveWindow(), d);
    Script never;
    never.init = [](HWND id) { End(id, 3); };
    never.shown = [](HWND) { ADD_FAILURE() << "a dialog ended in its initialisation was shown"; };
    EXPECT_EQ(RunDialog(kVideoSetup, never, d), 3);
  };
  RunDialog(kConfigure, outer);
  EXPECT_TRUE(innerShown);
  EXPECT_EQ(innerResult, 5);
}

TEST_F(GtkDialogs, RefuseAMissingTemplate) {
  Script s;
  EXPECT_EQ(RunDialog(77, s), -1);
  EXPECT_TRUE(s.heard.empty());
}

// Documents open in the system's viewer through xdg-open, which is not waited for.
TEST_F(GtkDialogs, OpenADocumentWithXdgOpen) {
  hvtest::ScratchDir scratch;
  const std::string asked = scratch.File("asked");
  const std::string viewer = scratch.File("xdg-open");
  const std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + asked + ".part' && mv '" + asked + ".part' '" +
                             asked + "'\n";
  ASSERT_TRUE(hvtest::WriteBytes(viewer, std::vector<uint8_t>(script.begin(), script.end())));
  ASSERT_EQ(chmod(viewer.c_str(), 0755), 0);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (scratch.path() + ":" + path).c_str(), 1);
  EXPECT_TRUE(os::OpenDocument("file:///help/Kaleido.html#sensitivity"));
  setenv("PATH", path.c_str(), 1);
  for (int i = 0; i < 250 && hvtest::ReadText(asked).empty(); ++i) Pump(10);
  EXPECT_EQ(hvtest::ReadText(asked), "file:///help/Kaleido.html#sensitivity");
}

}  // namespace
