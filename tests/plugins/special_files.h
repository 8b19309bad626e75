// Paths that name something other than a clip file, made for the clip
// tests: FIFOs with and without a writer, and paths of a given length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hvtest {

// Makes a FIFO at `path` (POSIX; false elsewhere or on failure).
bool MakeFifo(const std::string& path);

// Keeps a FIFO open for writing while it lives, with `bytes` (at most a
// pipe's buffer) already written into it, so that a reader finds a writer
// and data at once.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, const std::vector<uint8_t>& bytes);
  ~FifoWriter();
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// A path of exactly `length` characters below `directory`, its parent
// directories created (every component shorter than 256 characters).
std::string PathOfLength(const std::string& directory, size_t length);

}  // namespace hvtest
