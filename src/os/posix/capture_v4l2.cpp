// Capture driver list on POSIX: /dev/video0 to /dev/video9, named by the
// card name VIDIOC_QUERYCAP reports, with the driver's version. Only nodes
// that stream pictures in are cameras: the metadata node a UVC camera has
// beside its picture node, and output nodes, are left out.
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

#include "os/capture.h"

namespace os {
namespace {

bool V4l2Description(unsigned index, char* name, std::size_t nameSize, char* version, std::size_t versionSize) {
  char path[32];
  snprintf(path, sizeof path, "/dev/video%u", index);
  int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability caps;
  memset(&caps, 0, sizeof caps);
  int result;
  do {
    result = ioctl(fd, VIDIOC_QUERYCAP, &caps);
  } while (result != 0 && errno == EINTR);
  close(fd);
  if (result != 0) return false;
  const uint32_t node = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
  if ((node & V4L2_CAP_VIDEO_CAPTURE) == 0 || (node & V4L2_CAP_STREAMING) == 0) return false;
  // The card name is a fixed field that need not be terminated.
  std::size_t length = strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card);
  if (length > nameSize - 1) length = nameSize - 1;
  memcpy(name, caps.card, length);
  name[length] = '\0';
  snprintf(version, versionSize, "%u.%u.%u", (caps.version >> 16) & 0xFFu, (caps.version >> 8) & 0xFFu,
           caps.version & 0xFFu);
  return true;
}

const CaptureBackend kV4l2Capture = {"v4l2", V4l2Description};

}  // namespace

const CaptureBackend& PlatformCapture() { return kV4l2Capture; }

}  // namespace os
