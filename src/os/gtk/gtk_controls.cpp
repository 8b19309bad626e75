// The controls of a GTK dialog: one widget per template item in a GtkFixed
// at the template's place, and the Windows control messages translated to
// those widgets. Push buttons are GtkButtons, check boxes GtkCheckButtons,
// group boxes GtkFrames, statics GtkLabels, entries GtkEntries, an entry
// with its up-down one GtkSpinButton, trackbars GtkScales, combo boxes
// GtkComboBoxTexts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "os/gtk/gtk_dialog.h"

namespace os::gtk {
namespace {

constexpr uint32_t kComboSort = 0x0100u;        // CBS_SORT
constexpr uint32_t kStaticAlignMask = 0x0003u;  // SS_LEFT 0, SS_CENTER 1, SS_RIGHT 2
constexpr uint32_t kStaticNoPrefix = 0x0080u;   // SS_NOPREFIX: '&' is a plain character
constexpr uint32_t kTrackbarTop = 0x0004u;      // TBS_TOP: the ticks above
// A trackbar shows at most this many ticks, however dense its frequency.
constexpr int32_t kMostTicks = 200;
// How much larger than the font's base units a dialog may grow to fit its
// widgets; beyond it a widget is left larger than its rectangle.
constexpr double kMostGrowth = 3.0;

// The bounds may come in either order, because an up-down's range can run downwards: Clamp(120,
// 100, 0) swaps them to 0 and 100 and returns 100.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  if (lo > hi) std::swap(lo, hi);
  return v < lo ? lo : v > hi ? hi : v;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders two texts with only ASCII letters folded. The end of a text reads as '\0', so with plain
// ASCII a text that is a prefix of the other comes first ("Ab" before "abc"), and two texts that
// end together are equal.
int CompareIgnoringCase(const std::string& a, const std::string& b) {
  for (std::size_t i = 0;; ++i) {
    const char x = i < a.size() ? LowerAscii(a[i]) : '\0';
    const char y = i < b.size() ? LowerAscii(b[i]) : '\0';
    if (x != y || x == '\0') return x < y ? -1 : x > y ? 1 : 0;
  }
}

// An empty prefix matches every text; a text shorter than the prefix does not match.
bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

// Skips "&&" as a pair, so "Save && E&xit" counts for its 'x' while "Save && Exit" does not. A
// lone '&' at the very end marks nothing. This reads the text the same way as MnemonicText.
bool HasMnemonic(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '&') {
      if (p[1] == '&') ++p;
      else if (p[1] != '\0') return true;
    }
  }
  return false;
}

// Changes a widget on the program's behalf: its signals notify nobody meanwhile.
class Quietly {
 public:
  // A count rather than a flag, so that guards on the same control can nest and only the end of
  // the outermost one lets signals through again.
  explicit Quietly(Control* c) : c_(c) { ++c_->quiet; }
  ~Quietly() { --c_->quiet; }
  Quietly(const Quietly&) = delete;
  Quietly& operator=(const Quietly&) = delete;

 private:
  Control* c_;
};

// The signal handlers ask this before they notify: a change made under Quietly, or a signal raised
// while the dialog is being destroyed, must not reach the program.
bool Heard(const Control* c) { return c->quiet == 0 && !c->dialog->closing; }

// ---------------------------------------------------------------- signals

void OnClicked(GtkButton*, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (Heard(c)) Command(c, kNotifyClicked);
}

void OnToggled(GtkToggleButton* button, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (!Heard(c)) return;
  // A plain (not automatic) check box keeps its state: the program sets it.
  if ((c->style & kButtonTypeMask) == kButtonCheckBox) {
    // GTK has already flipped the box by now, so it is flipped back. Setting it emits "toggled"
    // again; without the guard this handler would re-enter itself.
    Quietly quiet(c);
    gtk_toggle_button_set_active(button, !gtk_toggle_button_get_active(button));
  }
  // Sent last, so a plain check box already shows its old state when the program asks with
  // kBmGetCheck.
  Command(c, kNotifyClicked);
}

void OnComboChanged(GtkComboBox*, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (Heard(c)) Command(c, kNotifySelectionChange);
}

// A trackbar moved by the mouse or the accessibility layer: whole positions only.
void OnScaleChanged(GtkRange* range, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (!Heard(c)) return;
  const double value = gtk_range_get_value(range);
  // A value of 41.6 becomes 42 and is written back to the slider below. The clamp also keeps a
  // one-position trackbar in place: its GTK range is one wider than its own, and a move to the
  // extra position is undone here.
  const int32_t position = Clamp(static_cast<int32_t>(std::lround(value)), c->minimum, c->maximum);
  if (static_cast<double>(position) != value) {
    Quietly quiet(c);
    gtk_range_set_value(range, position);
  }
  // Rounding makes several small movements land on one position: 41.6 and then 42.3 are both 42,
  // and the program hears of it once.
  if (position == c->position) return;
  // Stored before the notification, so that kTbmGetPos gives the new position to a program that
  // asks while it handles the scroll.
  c->position = position;
  Scrolled(c);
}

// Digits only in an ES_NUMBER entry.
void OnInsertDigits(GtkEditable* editable, const gchar* text, gint length, gint*, gpointer) {
  // The length counts bytes and the text need not end in '\0'. One wrong byte refuses the whole
  // insertion: pasting "12a" adds nothing, not "12".
  for (gint i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      // Stopping the emission keeps GTK's default handler, which does the inserting, from running.
      g_signal_stop_emission_by_name(editable, "insert-text");
      gtk_widget_error_bell(GTK_WIDGET(editable));
      return;
    }
  }
}

// ---------------------------------------------------------------- trackbars and up-downs

void ShowTicks(Control* c) {
  if ((c->style & kTrackbarAutoTicks) == 0) return;
  GtkScale* scale = GTK_SCALE(c->widget);
  gtk_scale_clear_marks(scale);
  const int32_t lo = c->minimum < c->maximum ? c->minimum : c->maximum;
  const int32_t hi = c->minimum < c->maximum ? c->maximum : c->minimum;
  // The step doubles until the ticks are few enough. A range of 0 to 1000 with frequency 1 goes
  // through 2 (500 steps) and 4 (250) to 8 (125). A frequency of zero or less counts as 1, which
  // also keeps the division and the loop below valid.
  int64_t step = c->ticFrequency > 0 ? c->ticFrequency : 1;
  while ((hi - lo) / step > kMostTicks) step *= 2;
  const GtkPositionType side = (c->style & kTrackbarTop) != 0 ? GTK_POS_TOP : GTK_POS_BOTTOM;
  // Stops short of the upper end, which gets its own mark below. That end is therefore marked
  // exactly once, whether or not the step divides the range.
  for (int64_t v = lo; v < hi; v += step) gtk_scale_add_mark(scale, static_cast<double>(v), side, nullptr);
  gtk_scale_add_mark(scale, hi, side, nullptr);
}

// The trackbar's range, steps and position into its GtkScale.
void ShowTrackbar(Control* c) {
  // Setting the range can move the slider's value and emit "value-changed". If OnScaleChanged
  // heard it, it would overwrite c->position before the stored position is put into the widget
  // below.
  Quietly quiet(c);
  GtkRange* range = GTK_RANGE(c->widget);
  const int32_t lo = c->minimum < c->maximum ? c->minimum : c->maximum;
  const int32_t hi = c->minimum < c->maximum ? c->maximum : c->minimum;
  // GTK wants a range that is not empty; a one-position trackbar just stays put.
  gtk_range_set_range(range, lo, hi > lo ? hi : lo + 1);
  // Without a page size of its own, a page is a fifth of the range but at least 1: 20 for 0 to
  // 100, and 1 for 0 to 3.
  const int32_t page = c->pageSizeSet ? c->pageSize : (hi - lo) / 5 > 0 ? (hi - lo) / 5 : 1;
  gtk_range_set_increments(range, c->lineSize > 0 ? c->lineSize : 1, page);
  gtk_range_set_value(range, c->position);
  ShowTicks(c);
}

void ShowSpin(Control* updown) {
  Quietly quiet(updown);
  GtkSpinButton* spin = GTK_SPIN_BUTTON(updown->widget);
  // The record may hold its range upside down, as BuildControls sets it at first (minimum 100,
  // maximum 0); GTK is given the bounds in ascending order.
  const int32_t lo = updown->minimum < updown->maximum ? updown->minimum : updown->maximum;
  const int32_t hi = updown->minimum < updown->maximum ? updown->maximum : updown->minimum;
  gtk_spin_button_set_range(spin, lo, hi);
  gtk_spin_button_set_value(spin, updown->position);
  // The value shows even when it equals the old one and the entry was edited.
  gchar digits[16];
  g_snprintf(digits, sizeof digits, "%d", updown->position);
  gtk_entry_set_text(GTK_ENTRY(spin), digits);
}

// The up-down's position from its entry: false when the entry holds no
// number within the range (the position stays).
bool SpinFromEntry(Control* updown) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(updown->widget));
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // The number must take up the entry to its end: "12a" stops at 'a' and is refused, as is text
  // with no digits. A number too large for a long comes back as the type's limit and is left to
  // the range check.
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0') return false;
  const int32_t lo = updown->minimum < updown->maximum ? updown->minimum : updown->maximum;
  const int32_t hi = updown->minimum < updown->maximum ? updown->maximum : updown->minimum;
  if (value < lo || value > hi) return false;
  updown->position = static_cast<int32_t>(value);
  return true;
}

// ---------------------------------------------------------------- messages

intptr_t ComboMessage(Control* c, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The items, their data and the widget's rows share one index, so whatever adds an item must
  // insert into all three at the same place.
  GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(c->widget);
  const int count = static_cast<int>(c->items.size());
  // Read as signed, so that a program passing -1 arrives here as -1 and not as a huge index.
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
    case kCbAddString: {
      const char* text = reinterpret_cast<const char*>(lParam);
      const std::string item = text != nullptr ? text : "";
      int at = count;
      if ((c->style & kComboSort) != 0) {
        // A sorted list takes the new item after those that compare equal: adding "BETA" to
        // "Alpha", "beta", "gamma" puts it at 2. Without the sort style it goes to the end.
        at = 0;
        while (at < count && CompareIgnoringCase(c->items[at], item) <= 0) ++at;
      }
      Quietly quiet(c);
      c->items.insert(c->items.begin() + at, item);
      c->itemData.insert(c->itemData.begin() + at, 0);
      // Only the row shown is converted; c->items keeps the program's own bytes, so kCbGetLbText
      // and the length message return what was given.
      gtk_combo_box_text_insert_text(combo, at, Displayable(item.c_str()).c_str());
      return at;
    }
    case kCbGetCount:
      return count;
    case kCbGetCurSel: {
      const int selected = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
      return selected >= 0 ? selected : kComboError;
    }
    case kCbSetCurSel: {
      Quietly quiet(c);
      // An index outside the list, -1 included, clears the selection and still returns
      // kComboError.
      if (index < 0 || index >= count) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
        return kComboError;
      }
      gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index);
      return index;
    }
    case kCbGetLbTextLen:
      return index >= 0 && index < count ? static_cast<intptr_t>(c->items[index].size()) : kComboError;
    case kCbGetLbText: {
      char* out = reinterpret_cast<char*>(lParam);
      if (index < 0 || index >= count || out == nullptr) return kComboError;
      // Copies the closing '\0' too. No buffer size comes with the message, so the caller must
      // provide the length from kCbGetLbTextLen plus one byte.
      std::memcpy(out, c->items[index].c_str(), c->items[index].size() + 1);
      return static_cast<intptr_t>(c->items[index].size());
    }
    case kCbSelectString: {
      const char* prefix = reinterpret_cast<const char*>(lParam);
      if (prefix == nullptr || count == 0) return kComboError;
      // The search begins after the given item and wraps round to it last: with 4 items and index
      // 2 it tries 3, 0, 1, 2. An index outside the list starts at the top. The empty list has
      // already returned, so the modulo below never divides by zero.
      const int start = index < 0 || index >= count ? 0 : index + 1;
      for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        if (StartsWithIgnoringCase(c->items[i], prefix)) {
          Quietly quiet(c);
          gtk_combo_box_set_active(GTK_COMBO_BOX(combo), i);
          return i;
        }
      }
      return kComboError;
    }
    case kCbGetItemData:
      return index >= 0 && index < count ? c->itemData[index] : kComboError;
    case kCbSetItemData:
      if (index < 0 || index >= count) return kComboError;
      c->itemData[index] = lParam;
      return 1;
    default:
      return 0;
  }
}

// Queries return straight from the record. The messages that change the range, position or ticks
// break out of the switch to the shared ShowTrackbar at the end, which copies the whole record
// into the widget.
intptr_t TrackbarMessage(Control* c, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kTbmGetPos:
      return c->position;
    case kTbmGetRangeMin:
      return c->minimum;
    case kTbmGetRangeMax:
      return c->maximum;
    case kTbmGetLineSize:
      return c->lineSize;
    case kTbmSetPos:
      c->position = Clamp(static_cast<int32_t>(lParam), c->minimum, c->maximum);
      break;
    case kTbmSetRangeMin:
      // Each end is set by its own message, so the two may cross for a moment. With 0 to 100 and
      // position 40, a minimum of 150 moves the position to 150; a maximum of 200 then leaves it
      // there. ShowTrackbar orders the ends meanwhile.
      c->minimum = static_cast<int32_t>(lParam);
      if (c->position < c->minimum) c->position = c->minimum;
      break;
    case kTbmSetRangeMax:
      c->maximum = static_cast<int32_t>(lParam);
      if (c->position > c->maximum) c->position = c->maximum;
      break;
    case kTbmSetTicFreq:
      c->ticFrequency = static_cast<int32_t>(wParam);
      break;
    case kTbmSetLineSize: {
      const int32_t previous = c->lineSize;
      c->lineSize = static_cast<int32_t>(lParam);
      // Shown here because this message returns the old line size, while the shared ending returns
      // 0.
      ShowTrackbar(c);
      return previous;
    }
    default:
      return 0;
  }
  ShowTrackbar(c);
  return 0;
}

intptr_t UpDownMessage(Control* c, uint32_t message, intptr_t lParam) {
  switch (message) {
    case kUdmSetRange:
      // The low word is the maximum and the high word the minimum, each a signed 16-bit number:
      // 0xFFFB0005 gives a minimum of -5 and a maximum of 5. The maximum may be the smaller of the
      // two.
      c->maximum = static_cast<int16_t>(lParam & 0xFFFF);
      c->minimum = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      c->position = Clamp(c->position, c->minimum, c->maximum);
      ShowSpin(c);
      return 0;
    case kUdmGetRange:
      // Masking each end to 16 bits keeps the sign bits of a negative maximum out of the minimum's
      // word; -5 is packed as 0xFFFB.
      return static_cast<intptr_t>((static_cast<uint32_t>(c->minimum & 0xFFFF) << 16) |
                                   static_cast<uint32_t>(c->maximum & 0xFFFF));
    case kUdmSetPos: {
      const int32_t previous = c->position;
      // The cast restores the sign, so a low word of 0xFFFF is -1 before it is clamped.
      c->position = Clamp(static_cast<int16_t>(lParam & 0xFFFF), c->minimum, c->maximum);
      ShowSpin(c);
      return previous;
    }
    case kUdmGetPos: {
      // Typed text reaches the record only here. If it is no valid number, the old position is
      // returned with bit 16 set: position 7 with an empty entry gives 0x10007.
      const bool fromEntry = SpinFromEntry(c);
      return static_cast<intptr_t>((fromEntry ? 0u : 0x10000u) | static_cast<uint32_t>(c->position & 0xFFFF));
    }
    default:
      return 0;
  }
}

intptr_t ButtonMessage(Control* c, uint32_t message, uintptr_t wParam) {
  const bool check = c->kind == DialogControlKind::CheckBox;
  switch (message) {
    case kBmGetCheck:
      // A push button always answers unchecked; the kind is tested first because the toggle cast
      // is only valid for a check box.
      return check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget)) ? kChecked : kUnchecked;
    case kBmSetCheck:
      if (check) {
        Quietly quiet(c);
        // Any value other than kChecked clears the box; there is no third state.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), wParam == static_cast<uintptr_t>(kChecked));
      }
      return 0;
    case kBmClick:
      // As the user's click: a check box toggles, and the dialog hears of it.
      if (c->enabled && c->visible) gtk_button_clicked(GTK_BUTTON(c->widget));
      return 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- building

// The widget of one template item; `next` is the item after it (an
// up-down that takes this entry as its buddy turns the entry into a spin button).
GtkWidget* MakeWidget(Control* c, const DialogItemTemplate& item, const DialogItemTemplate* next) {
  const std::string text = Displayable(item.text);
  switch (item.kind) {
    case DialogControlKind::PushButton: {
      GtkWidget* button = gtk_button_new_with_mnemonic(MnemonicText(text.c_str()).c_str());
      c->defaultButton = (item.style & kButtonTypeMask) == kButtonDefault;
      gtk_widget_set_can_default(button, c->defaultButton);
      g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), c);
      return button;
    }
    case DialogControlKind::CheckBox: {
      GtkWidget* box = gtk_check_button_new_with_mnemonic(MnemonicText(text.c_str()).c_str());
      g_signal_connect(box, "toggled", G_CALLBACK(OnToggled), c);
      return box;
    }
    case DialogControlKind::GroupBox: {
      GtkWidget* frame = gtk_frame_new(PlainText(text.c_str()).c_str());
      gtk_frame_set_label_align(GTK_FRAME(frame), 0.02f, 0.5f);
      return frame;
    }
    case DialogControlKind::Label: {
      // Starts empty; BuildControls sets the text through SetControlText, which picks mnemonic or
      // literal display from the style.
      GtkWidget* label = gtk_label_new(nullptr);
      const uint32_t align = item.style & kStaticAlignMask;
      gtk_label_set_xalign(GTK_LABEL(label), align == 2 ? 1.0f : align == 1 ? 0.5f : 0.0f);
      gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
      return label;
    }
    case DialogControlKind::Edit: {
      // The choice has to be made now, before the up-down's own turn comes: BuildControls shares
      // this widget with the up-down only if it is already a spin button.
      const bool spin = next != nullptr && next->kind == DialogControlKind::UpDown &&
                        (next->style & kUpDownAutoBuddy) != 0;
      // The range of 0 to 100 is only a starting value; ShowSpin replaces it from the up-down's
      // record at the end of BuildControls.
      GtkWidget* entry = spin ? gtk_spin_button_new_with_range(0, 100, 1) : gtk_entry_new();
      if (spin) {
        // Numeric mode makes the spin button refuse non-numeric typing itself, so OnInsertDigits
        // is connected only to plain entries.
        gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(entry), TRUE);
        gtk_spin_button_set_digits(GTK_SPIN_BUTTON(entry), 0);
        gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(entry), GTK_UPDATE_IF_VALID);
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 2);
        gtk_style_context_add_class(gtk_widget_get_style_context(entry), "hv-spin");
      } else if ((item.style & kEditNumber) != 0) {
        g_signal_connect(entry, "insert-text", G_CALLBACK(OnInsertDigits), nullptr);
      }
      if ((item.style & 0x0002u) != 0) gtk_entry_set_alignment(GTK_ENTRY(entry), 1.0f);  // ES_RIGHT
      gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
      return entry;
    }
    case DialogControlKind::ComboBox: {
      GtkWidget* combo = gtk_combo_box_text_new();
      // A long item is shortened in the field; the list shows it whole.
      GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
      for (GList* cell = cells; cell != nullptr; cell = cell->next)
        g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
      g_list_free(cells);
      g_signal_connect(combo, "changed", G_CALLBACK(OnComboChanged), c);
      return combo;
    }
    case DialogControlKind::Trackbar: {
      GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
      gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
      gtk_scale_set_digits(GTK_SCALE(scale), 0);
      g_signal_connect(scale, "value-changed", G_CALLBACK(OnScaleChanged), c);
      return scale;
    }
    case DialogControlKind::UpDown:
      return nullptr;  // an up-down without its entry: arrows only, see BuildControls
    default:
      return gtk_label_new(nullptr);
  }
}

// Decides which controls a label's mnemonic may lead to and which may enter the tab order. Labels
// and group boxes are passed over.
bool TakesFocus(DialogControlKind kind) {
  switch (kind) {
    case DialogControlKind::PushButton:
    case DialogControlKind::CheckBox:
    case DialogControlKind::Edit:
    case DialogControlKind::ComboBox:
    case DialogControlKind::Trackbar:
    case DialogControlKind::UpDown:
      return true;
    default:
      return false;
  }
}

// Pixels per dialog unit: the font's average character width over four,
// its line height over eight, each grown by the factor the widgets need.
struct Scale {
  double x = 1.5, y = 1.625;

  int32_t X(int32_t units) const { return static_cast<int32_t>(std::lround(units * x)); }
  int32_t Y(int32_t units) const { return static_cast<int32_t>(std::lround(units * y)); }
};

Scale FontScale(GtkWidget* widget) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  Scale s;
  if (width > 0 && height > 0) {
    // The text measured holds 52 letters. If it is 364 pixels wide, the average is 7 and a
    // horizontal unit is 1.75 pixels; a height of 17 makes a vertical unit 2.125. A measurement of
    // nothing leaves the defaults.
    s.x = width / 52.0 / 4.0;
    s.y = height / 8.0;
  }
  return s;
}

// The height a combo box's field takes in dialog units on Windows (its
// template height includes the dropped list).
constexpr int32_t kComboFieldUnits = 14;

int32_t UnitsTall(const DialogItemTemplate& item) {
  return item.kind == DialogControlKind::ComboBox ? kComboFieldUnits : item.height;
}

}  // namespace

// Null gives an empty text. A lone byte 0xE9 is not UTF-8, so it is converted to "é". If the
// conversion fails as well, the invalid bytes are replaced, so the result is always valid UTF-8.
std::string Displayable(const char* text) {
  if (text == nullptr) return "";
  if (g_utf8_validate(text, -1, nullptr)) return text;
  gchar* converted = g_convert(text, -1, "UTF-8", "WINDOWS-1252", nullptr, nullptr, nullptr);
  if (converted == nullptr) converted = g_utf8_make_valid(text, -1);
  std::string out = converted;
  g_free(converted);
  return out;
}

// "Save && E&xit_1" becomes "Save & E_xit__1": '_' is doubled because GTK would otherwise take it
// for a mnemonic, and a lone '&' at the end is dropped. The text must not be null.
std::string MnemonicText(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '&') {
      if (p[1] == '&') {
        out += '&';
        ++p;
      } else if (p[1] != '\0') {
        out += '_';
      }
    } else if (*p == '_') {
      out += "__";
    } else {
      out += *p;
    }
  }
  return out;
}

// For texts shown where no mnemonic is possible, such as a group box's title: "R&ed && blue"
// becomes "Red & blue". The text must not be null.
std::string PlainText(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '&') {
      if (p[1] == '&') {
        out += '&';
        ++p;
      }
    } else {
      out += *p;
    }
  }
  return out;
}

void SetControlText(Control* c, const char* text) {
  // The record keeps the program's bytes, with null taken as empty; only the copy for the widget
  // is converted.
  c->text = text != nullptr ? text : "";
  const std::string shown = Displayable(c->text.c_str());
  switch (c->kind) {
    case DialogControlKind::PushButton:
    case DialogControlKind::CheckBox:
      gtk_button_set_label(GTK_BUTTON(c->widget), MnemonicText(shown.c_str()).c_str());
      gtk_button_set_use_underline(GTK_BUTTON(c->widget), TRUE);
      break;
    case DialogControlKind::GroupBox:
      gtk_frame_set_label(GTK_FRAME(c->widget), PlainText(shown.c_str()).c_str());
      break;
    case DialogControlKind::Label:
    case DialogControlKind::Other:
      if (c->previewArea) break;
      // With the no-prefix style both '&' and '_' must appear literally, so the text goes in
      // without any mnemonic translation.
      if ((c->style & kStaticNoPrefix) != 0) gtk_label_set_text(GTK_LABEL(c->widget), shown.c_str());
      else gtk_label_set_text_with_mnemonic(GTK_LABEL(c->widget), MnemonicText(shown.c_str()).c_str());
      break;
    case DialogControlKind::Edit:
      // For an entry with an up-down this changes only the text shown; the up-down's position
      // follows when kUdmGetPos next reads the entry.
      gtk_entry_set_text(GTK_ENTRY(c->widget), shown.c_str());
      break;
    default:
      break;  // combo boxes, trackbars and up-downs show no text of their own
  }
}

intptr_t ControlMessage(Control* c, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (c->previewArea) return 0;
  // Handled before the switch, so every kind takes it and remembers the text, even one whose
  // widget shows none.
  if (message == kWmSetText) {
    SetControlText(c, reinterpret_cast<const char*>(lParam));
    return 1;
  }
  switch (c->kind) {
    case DialogControlKind::CheckBox:
    case DialogControlKind::PushButton:
      return ButtonMessage(c, message, wParam);
    case DialogControlKind::ComboBox:
      return ComboMessage(c, message, wParam, lParam);
    case DialogControlKind::Trackbar:
      return TrackbarMessage(c, message, wParam, lParam);
    case DialogControlKind::UpDown:
      return UpDownMessage(c, message, lParam);
    default:
      return 0;
  }
}

void ApplyVisibility(Control* c) {
  bool enabled = c->enabled, visible = c->visible;
  // Two records share one spin button, so it is enabled or shown only if both are. The buddy links
  // point both ways, which gives the same result whichever record the call comes through.
  if (c->buddy != nullptr && c->buddy->widget == c->widget) {
    enabled = enabled && c->buddy->enabled;
    visible = visible && c->buddy->visible;
  }
  gtk_widget_set_sensitive(c->widget, enabled);
  gtk_widget_set_visible(c->widget, visible);
}

void ApplyPlacement(Control* c) {
  // A spin button sits where its entry is.
  const Control* placed = c->kind == DialogControlKind::UpDown && c->buddy != nullptr ? c->buddy : c;
  const WindowRectangle& r = placed->rect;
  gtk_fixed_move(GTK_FIXED(c->dialog->fixed), c->widget, r.left, r.top);
  // At least one pixel each way: GTK reads a request of -1 as "natural size", so an empty or
  // inverted rectangle must not be passed on as it is.
  gtk_widget_set_size_request(c->widget, r.right - r.left > 0 ? r.right - r.left : 1,
                              r.bottom - r.top > 0 ? r.bottom - r.top : 1);
}

// Works in passes: make the widgets and pair up-downs with entries, attach labels, set the tab
// order, measure, then place. d->fixed must exist and d->controls be empty, since each item adds
// exactly one record and the later passes use one index for d->controls and t.items.
void BuildControls(Dialog* d, const DialogTemplate& t) {
  const int count = t.itemCount;
  for (int i = 0; i < count; ++i) {
    const DialogItemTemplate& item = t.items[i];
    // Allocated on its own because the signal handlers and buddy links hold its address, which
    // must stay the same while the vector grows.
    auto c = std::make_unique<Control>();
    c->dialog = d;
    c->id = item.id;
    c->kind = item.kind;
    c->style = item.style;
    c->helpId = item.helpId;
    c->enabled = (item.style & kStyleDisabled) == 0;
    c->visible = (item.style & kStyleVisible) != 0;
    if (item.kind == DialogControlKind::Trackbar) {
      c->minimum = 0;
      c->maximum = 100;
    }
    if (item.kind == DialogControlKind::UpDown) {
      c->minimum = 100;  // the control's own default range, upside down
      c->maximum = 0;
    }
    Control* previous = i > 0 ? d->controls.back().get() : nullptr;
    if (item.kind == DialogControlKind::UpDown && (item.style & kUpDownAutoBuddy) != 0 && previous != nullptr &&
        previous->kind == DialogControlKind::Edit && GTK_IS_SPIN_BUTTON(previous->widget)) {
      // The up-down takes over the entry's widget, so nothing new is put into the dialog and the
      // widget keeps the accessible id of the entry.
      c->widget = previous->widget;
      c->buddy = previous;
      previous->buddy = c.get();
    } else {
      c->widget = MakeWidget(c.get(), item, i + 1 < count ? &t.items[i + 1] : nullptr);
      if (c->widget == nullptr) {  // an up-down of its own: a spin button without an entry to speak of
        c->widget = gtk_spin_button_new_with_range(0, 100, 1);
        gtk_style_context_add_class(gtk_widget_get_style_context(c->widget), "hv-spin");
      }
      gtk_fixed_put(GTK_FIXED(d->fixed), c->widget, 0, 0);
      if (item.kind != DialogControlKind::Edit || item.text[0] != '\0') SetControlText(c.get(), item.text);
      // Tests and assistive technology find a control by its id.
      if (item.id > 0) {
        char name[16];
        g_snprintf(name, sizeof name, "%d", item.id);
        atk_object_set_accessible_id(gtk_widget_get_accessible(c->widget), name);
      }
      // Shown whatever the template says; the hidden and disabled styles are applied by
      // ApplyVisibility after the layout has been measured.
      gtk_widget_show(c->widget);
    }
    d->controls.push_back(std::move(c));
  }

  // A label's mnemonic leads to the next control that takes the focus; a
  // control with no such label is named by a label just before it.
  std::vector<bool> labelled(count, false);
  for (int i = 0; i < count; ++i) {
    Control* c = d->controls[i].get();
    if (c->kind != DialogControlKind::Label || !HasMnemonic(t.items[i].text)) continue;
    // Passes over items that cannot take the focus: for "&Name", a group box and then an entry,
    // the label leads to the entry. With nothing suitable after it, the label leads nowhere.
    for (int j = i + 1; j < count; ++j) {
      Control* target = d->controls[j].get();
      if (!TakesFocus(target->kind)) continue;
      gtk_label_set_mnemonic_widget(GTK_LABEL(c->widget), target->widget);
      labelled[j] = true;
      break;
    }
  }
  for (int j = 1; j < count; ++j) {
    Control* target = d->controls[j].get();
    Control* before = d->controls[j - 1].get();
    if (labelled[j] || before->kind != DialogControlKind::Label) continue;
    // Only these kinds need a name from their neighbour; push buttons and check boxes carry their
    // own text.
    if (target->kind != DialogControlKind::Trackbar && target->kind != DialogControlKind::ComboBox &&
        target->kind != DialogControlKind::Edit)
      continue;
    gtk_label_set_mnemonic_widget(GTK_LABEL(before->widget), target->widget);
  }

  // The tab order is the template's, over the controls that take a tab stop.
  GList* chain = nullptr;
  for (int i = 0; i < count; ++i) {
    Control* c = d->controls[i].get();
    if (!TakesFocus(c->kind) || (c->style & kStyleTabStop) == 0) continue;
    // An entry and its up-down are one widget, which must be in the chain only once; it keeps the
    // place of whichever comes first.
    if (g_list_find(chain, c->widget) == nullptr) chain = g_list_append(chain, c->widget);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(d->fixed), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);

  // The layout: dialog units by the font, grown until every widget fits.
  Scale scale = FontScale(d->fixed);
  // One factor per axis for the whole dialog, set by the widget that is most short of room, so the
  // items keep their relative positions.
  double growX = 1.0, growY = 1.0;
  for (int i = 0; i < count; ++i) {
    Control* c = d->controls[i].get();
    const DialogItemTemplate& item = t.items[i];
    if (c->kind == DialogControlKind::UpDown && c->buddy != nullptr) continue;
    GtkRequisition least{};
    gtk_widget_get_preferred_size(c->widget, &least, nullptr);
    const double width = scale.X(item.width), height = scale.Y(UnitsTall(item));
    // The extra pixel leaves room for rounding. An item of 40 units at 1.75 has 70 pixels; if its
    // widget needs 83, the factor is 84 / 70 = 1.2 and the item becomes 84 wide. Items of no width
    // are skipped, as they would divide by zero.
    if (width > 0 && least.width + 1 > width) growX = std::max(growX, (least.width + 1) / width);
    if (height > 0 && least.height > height) growY = std::max(growY, least.height / height);
  }
  scale.x *= std::min(growX, kMostGrowth);
  scale.y *= std::min(growY, kMostGrowth);

  int32_t right = scale.X(t.width), bottom = scale.Y(t.height);
  for (int i = 0; i < count; ++i) {
    Control* c = d->controls[i].get();
    const DialogItemTemplate& item = t.items[i];
    GtkRequisition least{};
    gtk_widget_get_preferred_size(c->widget, &least, nullptr);
    const int32_t x = scale.X(item.x), y = scale.Y(item.y);
    // The size is the difference of two rounded edges, so that adjoining items meet exactly. At
    // 1.5 pixels per unit, x 3 and width 3 run from 5 to 9; rounding the width by itself would
    // give 5 and overlap an item starting at 9.
    int32_t w = scale.X(item.x + item.width) - x, h = scale.Y(item.y + UnitsTall(item)) - y;
    if (c->kind == DialogControlKind::ComboBox) h = least.height;
    // Where the growth limit left too little room, the widget's own minimum wins, and the
    // rectangle may then extend past its place in the template.
    c->rect = {x, y, x + std::max(w, least.width), y + std::max(h, least.height)};
    // The entry comes before its up-down in the template, so its rectangle is already final here.
    if (c->kind == DialogControlKind::UpDown && c->buddy != nullptr) c->rect = c->buddy->rect;
    // The client area starts at the template's size and widens to hold any control that reaches
    // beyond it.
    right = std::max(right, c->rect.right);
    bottom = std::max(bottom, c->rect.bottom);
  }
  for (auto& c : d->controls) {
    ApplyPlacement(c.get());
    ApplyVisibility(c.get());
    // Replaces the ranges the widgets were created with by those in the records, with position 0
    // for a new trackbar or up-down.
    if (c->kind == DialogControlKind::Trackbar) ShowTrackbar(c.get());
    if (c->kind == DialogControlKind::UpDown) ShowSpin(c.get());
  }
  d->width = right;
  d->height = bottom;
}

}  // namespace os::gtk
