#ifndef ZOR_TESTS_FUZZ_FUZZ_INPUT_H
#define ZOR_TESTS_FUZZ_FUZZ_INPUT_H

// How the fuzz targets read their input. Most inputs are text first, so that seed files stay
// readable: everything up to the first NUL byte is the text, everything after it drives the
// knobs (sizes, angles, alignments, metrics answers). Knob bytes that are missing read as 0, and
// every knob's 0 is an ordinary setting, so a plain text seed lays out an ordinary label.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace zorfuzz {

struct Split {
  const std::uint8_t* text;
  std::size_t textSize;
  const std::uint8_t* knobs;
  std::size_t knobSize;
};

inline Split splitAtFirstNul(const std::uint8_t* data, std::size_t size) {
  const void* nul = size == 0 ? nullptr : std::memchr(data, 0, size);
  if (nul == nullptr) return Split{data, size, nullptr, 0};
  const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data);
  return Split{data, at, data + at + 1, size - at - 1};
}

// Pieces of `text` between `separator` bytes; an empty text is one empty piece.
inline std::vector<std::vector<std::uint8_t>> splitPieces(const std::uint8_t* text,
                                                          std::size_t size,
                                                          std::uint8_t separator) {
  std::vector<std::vector<std::uint8_t>> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == separator) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(text[i]);
    }
  }
  return pieces;
}

// Reads knobs front to back; past the end every read gives 0.
class Knobs {
 public:
  Knobs(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }

  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
    return value;
  }

  std::int32_t i32() {
    const std::uint32_t u = u32();
    std::int32_t value;
    std::memcpy(&value, &u, sizeof value);
    return value;
  }

  // An int that is usually small (a signed byte) and sometimes raw or one of the extremes, so
  // that both ordinary layouts and the ends of the int range are reached quickly.
  int integer() {
    const std::uint8_t kind = byte();
    switch (kind & 7) {
      case 5: return std::numeric_limits<int>::max();
      case 6: return std::numeric_limits<int>::min();
      case 7: return i32();
      default: return static_cast<std::int8_t>(byte());
    }
  }

  // A double that is usually `base` plus a small step, and sometimes huge, negative, tiny,
  // infinite or not a number.
  double real(double base) {
    const std::uint8_t kind = byte();
    switch (kind & 15) {
      case 9: return -base;
      case 10: return std::numeric_limits<double>::quiet_NaN();
      case 11: return std::numeric_limits<double>::infinity();
      case 12: return -std::numeric_limits<double>::infinity();
      case 13: return std::numeric_limits<double>::max();
      case 14: return std::numeric_limits<double>::denorm_min();
      case 15: {
        std::uint64_t bits = (static_cast<std::uint64_t>(u32()) << 32) | u32();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
      }
      default: return base + static_cast<double>(static_cast<std::int8_t>(byte())) / 4.0;
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Reads every byte of a region so that AddressSanitizer sees a region that is not all valid; the
// sum is kept so that the reads cannot be optimised away.
inline void touch(const void* data, std::size_t size) {
  static volatile unsigned sink = 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
  sink = sink + sum;
}

}  // namespace zorfuzz

#endif
