// Text rules shared by the settings and the device search: names of
// devices, drivers, objects and files compare without regard to letter
// case (ASCII letters), and copies into fixed arrays are bounded and always
// terminated.
#pragma once

#include <cstddef>
#include <cstring>

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  return *a == *b;
}

inline bool EndsWithIgnoringCase(const char* text, const char* ending) {
  const std::size_t n = std::strlen(text), m = std::strlen(ending);
  return n >= m && SameIgnoringCase(text + (n - m), ending);
}

// At most size - 1 characters of text, then a zero (nothing when size is 0).
inline void BoundedCopy(char* out, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t n = 0;
  while (n + 1 < size && text[n] != '\0') ++n;
  std::memmove(out, text, n);
  out[n] = '\0';
}
