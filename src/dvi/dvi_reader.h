#ifndef ZORLATEX_DVI_READER_H
#define ZORLATEX_DVI_READER_H

#include <cstddef>
#include <cstdint>

namespace zorlatex {
namespace dvi {

// Forward-only view of a DVI byte array. `take` is the only way to get at the bytes, and it
// hands out a run only when the whole run lies inside the array, so whoever decodes the
// returned bytes can index them freely up to the length it asked for.
class DviReader {
 public:
  DviReader(unsigned char const* begin, std::size_t length)
      : cursor_(begin), end_(begin + length) {}

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - cursor_); }
  bool atEnd() const { return cursor_ == end_; }

  // Consumes `count` bytes and returns where they start; when fewer remain, consumes nothing
  // and returns null.
  unsigned char const* take(std::size_t count) {
    if (count > remaining()) return nullptr;
    unsigned char const* run = cursor_;
    cursor_ += count;
    return run;
  }

 private:
  unsigned char const* cursor_;
  unsigned char const* end_;
};

// DVI parameters are big-endian, 1 to 4 bytes.
inline std::uint32_t bigEndianUnsigned(unsigned char const* bytes, unsigned size) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < size; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Reinterprets 32 bits as two's complement without relying on implementation-defined
// narrowing.
inline std::int32_t asSigned32(std::uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<std::int32_t>(bits);
  return static_cast<std::int32_t>(bits - 0x80000000u) - 0x7FFFFFFF - 1;
}

// Sign-extends a 1..3 byte parameter from its top bit; a 4-byte one is two's complement.
inline std::int32_t bigEndianSigned(unsigned char const* bytes, unsigned size) {
  if (size == 0) return 0;
  std::uint32_t value = bigEndianUnsigned(bytes, size);
  if (size < 4) {
    std::uint32_t const signBit = std::uint32_t{1} << (8 * size - 1);
    if (value & signBit) value |= ~((signBit << 1) - 1);
  }
  return asSigned32(value);
}

}  // namespace dvi
}  // namespace zorlatex

#endif
