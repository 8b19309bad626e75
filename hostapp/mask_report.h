// The replay's two numbers of a motion mask: its hash, XXH3-64 (xxHash,
// seed 0) of the mask's width x height bytes as a PGM dump holds them, and
// its moving pixels (the bytes that are 0xFF).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostapp {

uint64_t MaskHash(const uint8_t* mask, size_t length);
// Sixteen bytes at a time where the machine has vectors (SSE2).
size_t CountMoving(const uint8_t* mask, size_t length);
// The same one byte at a time: the reference.
size_t CountMovingPlain(const uint8_t* mask, size_t length);

}  // namespace hostapp
