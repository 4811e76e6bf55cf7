/*
 * Loops on write(), advancing past each partial count and retrying on EINTR, until nothing remains
 * or another error returns false.
 */
#include "engine/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace tex_base {

bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace tex_base
