#ifndef ZOR_ENGINE_WRITE_ALL_H
#define ZOR_ENGINE_WRITE_ALL_H

#include <cstddef>

namespace tex_base {

// Writes all `length` bytes to the blocking descriptor `fd`, going on after short writes and
// interruptions; false on any other error.
bool writeAll(int fd, const char* data, std::size_t length);

}  // namespace tex_base

#endif
