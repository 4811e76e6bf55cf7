#ifndef ZOR_PLATFORM_SHA256_H
#define ZOR_PLATFORM_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zor_platform {

// SHA-256 (FIPS 180-4), for names and keys that must not collide by accident or by design: the
// shared support tree's directory and the disk cache's entries.
class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t length);
  void update(const std::string& text) { update(text.data(), text.size()); }
  // The digest; the object is spent afterwards.
  std::array<std::uint8_t, 32> finish();

 private:
  void compress(const std::uint8_t* block);

  std::uint32_t state_[8];
  std::uint8_t buffer_[64];
  std::size_t buffered_;
  std::uint64_t totalBytes_;
};

// The digest of `text` as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& text);

}  // namespace zor_platform

#endif
