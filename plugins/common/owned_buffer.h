// Memory a plug-in owns, made without throwing: the entry points are
// called through a C table, where no exception may come out, so a lack of
// memory is a null buffer that the caller turns into kVideoErrorMemory.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

template <typename T>
using OwnedBuffer = std::unique_ptr<T[]>;

// `count` elements, left as they come; null when memory runs out.
template <typename T>
OwnedBuffer<T> NewBuffer(std::size_t count) {
  return OwnedBuffer<T>(new (std::nothrow) T[count]);
}

// `count` elements set to zero; null when memory runs out.
template <typename T>
OwnedBuffer<T> NewZeroedBuffer(std::size_t count) {
  return OwnedBuffer<T>(new (std::nothrow) T[count]());
}
