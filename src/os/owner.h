// Marks a raw pointer that owns what it points to, as the C++ Core
// Guidelines' gsl::owner<T*> does: the type is the pointer itself, so the
// layouts and signatures that carry it stay the same, and clang-tidy
// (cppcoreguidelines-owning-memory) checks that what is newed lands in an
// owner and that only owners are deleted.
#pragma once

namespace gsl {
template <class T>
using owner = T;
}  // namespace gsl
