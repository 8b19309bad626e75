/*
 * Makes FIFOs and paths of a chosen length on disk. On Windows the FIFO half shrinks to stubs that
 * report failure, while PathOfLength is built everywhere on std::filesystem.
 */
#include "special_files.h"

#include <filesystem>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hvtest {

#if !defined(_WIN32)
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

FifoWriter::FifoWriter(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Opened for reading too, so that the open does not wait for a reader.
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return;
  ok_ = bytes.empty() || write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

FifoWriter::~FifoWriter() {
  if (fd_ >= 0) close(fd_);
}
#else
bool MakeFifo(const std::string&) { return false; }
FifoWriter::FifoWriter(const std::string&, const std::vector<uint8_t>&) {}
FifoWriter::~FifoWriter() {}
#endif

std::string PathOfLength(const std::string& directory, size_t length) {
  std::string path = directory;
  // Directories of 200 characters while more than one component remains.
  while (length > path.size() + 1 + 255) {
    // A short remainder gets one character more, so the last name stays under 256. For "/tmp" and
    // 300, 300 - 4 - 1 - 255 + 1 gives a directory of 41, then '/' and 253 times 'c': 4 + 42 + 254
    // = 300.
    const size_t component = length - path.size() - 1 - 255 >= 200 ? 200 : length - path.size() - 1 - 255 + 1;
    path += '/';
    path.append(component, 'd');
    std::error_code error;
    std::filesystem::create_directory(path, error);
  }
  if (length > path.size() + 1) {
    path += '/';
    path.append(length - path.size(), 'c');
  }
  return path;
}

}  // namespace hvtest
