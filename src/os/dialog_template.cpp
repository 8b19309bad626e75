/*
 * Turns the packed bytes of an extended dialog template into a fixed-size record that holds no
 * pointers into the input. A bounds-checked cursor walks the bytes once, front to back, so the
 * order of the reads is the file format itself and cannot be rearranged. The header comes first,
 * then the optional font, then the controls, each of which gets its kind from its class and style
 * once both are known. Any failed read ends the whole parse and clears the result, so callers see
 * a complete template or an empty one.
 */
#include "os/dialog_template.h"

#include <cstring>

namespace os {
namespace {

// Reads little-endian fields without ever passing the end.
class Reader {
 public:
  // The bytes are borrowed and must outlive the reader.
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool U16(uint16_t* out) {
    // Comparing the bytes left, rather than offset_ + 2, cannot overflow; the first test keeps the
    // subtraction from wrapping.
    if (offset_ > size_ || size_ - offset_ < 2) return false;
    *out = static_cast<uint16_t>(data_[offset_] | data_[offset_ + 1] << 8);
    offset_ += 2;
    return true;
  }
  bool I16(int16_t* out) {
    uint16_t v;
    if (!U16(&v)) return false;
    *out = static_cast<int16_t>(v);
    return true;
  }
  bool U32(uint32_t* out) {
    uint16_t low, high;
    // The low half comes first: the bytes 78 56 34 12 give low 0x5678 and high 0x1234, together
    // 0x12345678.
    if (!U16(&low) || !U16(&high)) return false;
    *out = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
    return true;
  }
  bool Skip(std::size_t n) {
    // Relies on offset_ never exceeding size_, which every step that moves it preserves.
    if (size_ - offset_ < n) return false;
    offset_ += n;
    return true;
  }
  bool AlignTo4() {
    // Rounds up to a multiple of four counted from the start of the template, not from the memory
    // address: 5 becomes 8, and 8 stays 8.
    const std::size_t aligned = (offset_ + 3) & ~static_cast<std::size_t>(3);
    // Padding may be absent at the very end of the data. The offset then stays put, and the next
    // read fails by itself.
    if (aligned > size_) return offset_ == size_;
    offset_ = aligned;
    return true;
  }
  // A zero-terminated UTF-16 string into UTF-8, cut to whole characters
  // within `size` bytes (size >= 1) and terminated.
  bool Text(char* out, std::size_t size) {
    std::size_t n = 0;
    bool full = false;
    for (;;) {
      uint16_t unit;
      if (!U16(&unit)) return false;
      if (unit == 0) break;
      uint32_t code = unit;
      if (unit >= 0xD800 && unit < 0xDC00) {
        uint16_t low;
        if (!U16(&low)) return false;
        // A surrogate pair joins two ten-bit halves: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        code = low >= 0xDC00 && low < 0xE000 ? 0x10000u + ((unit - 0xD800u) << 10) + (low - 0xDC00u) : 0xFFFDu;
      } else if (unit >= 0xDC00 && unit < 0xE000) {
        // A second half with no first half before it has no character of its own and becomes the
        // replacement character.
        code = 0xFFFDu;
      }
      char bytes[4];
      std::size_t count;
      // The code's size decides the number of UTF-8 bytes. 0xE9, for example, takes two: 0xC0 | 3
      // = C3, then 0x80 | 0x29 = A9.
      if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        count = 1;
      } else if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | code >> 6);
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        count = 2;
      } else if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | code >> 12);
        bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        count = 3;
      } else {
        bytes[0] = static_cast<char>(0xF0 | code >> 18);
        bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
        count = 4;
      }
      // The strict comparison keeps one byte for the terminator. Once a character has not fitted,
      // full stops shorter ones after it from slipping in: with size 4, "ab" followed by a
      // two-byte character and "c" gives "ab".
      if (!full && n + count < size) {
        std::memcpy(out + n, bytes, count);
        n += count;
      } else {
        full = true;  // cut here; read on to the terminator
      }
    }
    out[n] = '\0';
    return true;
  }
  // A name or ordinal field: 0x0000 (none), 0xFFFF and a number, or a string.
  bool NameOrOrdinal(char* text, std::size_t size, uint16_t* ordinal) {
    *ordinal = 0;
    text[0] = '\0';
    if (offset_ > size_ || size_ - offset_ < 2) return false;
    // Peeks without moving on, since this unit may be the first character of a string. A lone
    // 0x0000 goes to Text() too, which reads it as an empty string.
    const uint16_t first = static_cast<uint16_t>(data_[offset_] | data_[offset_ + 1] << 8);
    if (first == 0xFFFF) {
      offset_ += 2;
      return U16(ordinal);
    }
    return Text(text, size);
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

constexpr uint32_t kSetFont = 0x40;  // DS_SETFONT (also part of DS_SHELLFONT)

// The predefined window classes that a template may name by number. An unknown number gives "",
// which KindOf() turns into Other.
const char* AtomClass(uint16_t atom) {
  switch (atom) {
    case 0x80:
      return "Button";
    case 0x81:
      return "Edit";
    case 0x82:
      return "Static";
    case 0x83:
      return "ListBox";
    case 0x84:
      return "ScrollBar";
    case 0x85:
      return "ComboBox";
    default:
      return "";
  }
}

// Ignores case for ASCII letters only, independent of the locale, as Windows class names are
// matched without regard to case.
bool SameClass(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  // True only if both strings ended together, so "Edit" does not match "EditX".
  return *a == *b;
}

DialogControlKind KindOf(const DialogItemTemplate& item) {
  if (SameClass(item.className, "Button")) {
    // The low four bits hold one button type, not separate flags: style 0x50010003 leaves 3, an
    // automatic check box. Radio buttons and other types end up as Other.
    switch (item.style & kButtonTypeMask) {
      case 0x0:
      case kButtonDefault:
        return DialogControlKind::PushButton;
      case kButtonCheckBox:
      case kButtonAutoCheckBox:
        return DialogControlKind::CheckBox;
      case kButtonGroupBox:
        return DialogControlKind::GroupBox;
      default:
        return DialogControlKind::Other;
    }
  }
  if (SameClass(item.className, "Static")) return DialogControlKind::Label;
  if (SameClass(item.className, "Edit")) return DialogControlKind::Edit;
  if (SameClass(item.className, "ComboBox")) return DialogControlKind::ComboBox;
  if (SameClass(item.className, "msctls_trackbar32")) return DialogControlKind::Trackbar;
  if (SameClass(item.className, "msctls_updown32")) return DialogControlKind::UpDown;
  return DialogControlKind::Other;
}

bool ParseItem(Reader& in, DialogItemTemplate* item) {
  uint32_t id;
  // Each control starts on a four-byte boundary. Aligning before the read, not after the previous
  // control, means the last one needs no padding behind it.
  if (!in.AlignTo4() || !in.U32(&item->helpId) || !in.U32(&item->exStyle) || !in.U32(&item->style) ||
      !in.I16(&item->x) || !in.I16(&item->y) || !in.I16(&item->width) || !in.I16(&item->height) || !in.U32(&id))
    return false;
  // Keeps the bit pattern, so 0xFFFFFFFF becomes -1.
  item->id = static_cast<int32_t>(id);
  uint16_t atom;
  if (!in.NameOrOrdinal(item->className, sizeof item->className, &atom)) return false;
  // A nonzero atom means the class came as a number and className is still empty. The longest
  // name, "ScrollBar", fits the field easily.
  if (atom != 0) std::strcpy(item->className, AtomClass(atom));
  uint16_t titleOrdinal;
  if (!in.NameOrOrdinal(item->text, sizeof item->text, &titleOrdinal)) return false;
  uint16_t extra;
  // Creation data of the given length ends the control; it is skipped so that the next one is
  // found.
  if (!in.U16(&extra) || !in.Skip(extra)) return false;
  item->kind = KindOf(*item);
  return true;
}

}  // namespace

// The first match wins, so for a shared id such as -1 only the earliest control is found. After a
// failed parse itemCount is 0 and the answer is null.
const DialogItemTemplate* DialogTemplate::Find(int32_t id) const {
  for (uint16_t i = 0; i < itemCount; ++i) {
    if (items[i].id == id) return &items[i];
  }
  return nullptr;
}

bool ParseDialogTemplate(const uint8_t* data, std::size_t size, DialogTemplate* out) {
  std::memset(out, 0, sizeof *out);
  if (data == nullptr) return false;
  Reader in(data, size);
  uint16_t version, signature, count;
  // Each test runs only if those before it passed. The limit on count is checked here, before the
  // loop below writes to items.
  bool ok = in.U16(&version) && in.U16(&signature) && version == 1 && signature == 0xFFFF && in.U32(&out->helpId) &&
            in.U32(&out->exStyle) && in.U32(&out->style) && in.U16(&count) && in.I16(&out->x) && in.I16(&out->y) &&
            in.I16(&out->width) && in.I16(&out->height) && count <= DialogTemplate::kMaxItems;
  char name[64];
  uint16_t ordinal;
  // The menu and the window class: none of ours has either; read past them.
  ok = ok && in.NameOrOrdinal(name, sizeof name, &ordinal) && in.NameOrOrdinal(name, sizeof name, &ordinal) &&
       in.Text(out->title, sizeof out->title);
  // These fields exist only when the bit is set; reading them regardless would eat into the first
  // control.
  if (ok && (out->style & kSetFont) != 0) {
    // The italic flag and the character set follow the weight.
    ok = in.U16(&out->pointSize) && in.U16(&out->weight) && in.Skip(2) && in.Text(out->font, sizeof out->font);
  }
  for (uint16_t i = 0; ok && i < count; ++i) ok = ParseItem(in, &out->items[i]);
  if (!ok) {
    std::memset(out, 0, sizeof *out);
    return false;
  }
  // Set last, once every counted item has been filled in.
  out->itemCount = count;
  return true;
}

}  // namespace os
