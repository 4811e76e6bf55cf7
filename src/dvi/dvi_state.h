#ifndef ZORLATEX_DVI_STATE_H
#define ZORLATEX_DVI_STATE_H

#include <climits>
#include <cstdint>

#include "dvi/dvi_opcodes.h"
#include "dvi/dvi_reader.h"

namespace zorlatex {
namespace dvi {

static_assert(sizeof(int) == 4 && INT_MIN == -INT_MAX - 1,
              "DVI registers are handed to receivers as int and must be 32-bit");

// Register arithmetic wraps around modulo 2^32. TeX never writes a file that leaves the 32-bit
// range, but a damaged or hostile one can, and signed overflow would be undefined.
inline int wrapAdd(int a, int b) {
  return asSigned32(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

struct DviRegisters {
  int h = 0;
  int v = 0;
  int w = 0;
  int x = 0;
  int y = 0;
  int z = 0;
};

// Applies one of the movement commands (right, w, x, down, y, z and their register-only forms)
// with its signed parameter; false for any other action, which the caller handles. Every reader
// of DVI moves the same way, so the arithmetic lives here once.
inline bool applyMovement(DviRegisters& r, DviAction action, int amount) {
  switch (action) {
    case DviAction::Right:
      r.h = wrapAdd(r.h, amount);
      return true;
    case DviAction::W:
      r.w = amount;
      r.h = wrapAdd(r.h, r.w);
      return true;
    case DviAction::W0:
      r.h = wrapAdd(r.h, r.w);
      return true;
    case DviAction::X:
      r.x = amount;
      r.h = wrapAdd(r.h, r.x);
      return true;
    case DviAction::X0:
      r.h = wrapAdd(r.h, r.x);
      return true;
    case DviAction::Down:
      r.v = wrapAdd(r.v, amount);
      return true;
    case DviAction::Y:
      r.y = amount;
      r.v = wrapAdd(r.v, r.y);
      return true;
    case DviAction::Y0:
      r.v = wrapAdd(r.v, r.y);
      return true;
    case DviAction::Z:
      r.z = amount;
      r.v = wrapAdd(r.v, r.z);
      return true;
    case DviAction::Z0:
      r.v = wrapAdd(r.v, r.z);
      return true;
    default:
      return false;
  }
}

// The push-down stack: 170 levels of six registers each, in fixed storage.
class DviStack {
 public:
  static constexpr int kMaxDepth = 170;

  int depth() const { return depth_; }
  void clear() { depth_ = 0; }

  // A push on a full stack is refused, and the caller carries on as though it had not been
  // there: the registers stay as they are.
  bool push(DviRegisters const& r) {
    if (depth_ == kMaxDepth) return false;
    int* level = entries_ + depth_ * kLevelSize;
    level[0] = r.h;
    level[1] = r.v;
    level[2] = r.w;
    level[3] = r.x;
    level[4] = r.y;
    level[5] = r.z;
    ++depth_;
    return true;
  }

  // A pop on an empty stack is refused and leaves the registers as they are.
  bool pop(DviRegisters& r) {
    if (depth_ == 0) return false;
    --depth_;
    int const* level = entries_ + depth_ * kLevelSize;
    r.h = level[0];
    r.v = level[1];
    r.w = level[2];
    r.x = level[3];
    r.y = level[4];
    r.z = level[5];
    return true;
  }

 private:
  static constexpr int kLevelSize = 6;
  int entries_[kMaxDepth * kLevelSize];
  int depth_ = 0;
};

// Receives the area and name bytes of one font definition. Longer names than 255 bytes are
// cut to 255; TeX writes none, and cutting keeps the definition (with a name that will not
// resolve) instead of silently losing the font number.
class DviFontName {
 public:
  static constexpr unsigned kMaxLength = 255;

  char const* assign(unsigned char const* bytes, unsigned length) {
    unsigned const kept = length < kMaxLength ? length : kMaxLength;
    for (unsigned i = 0; i < kept; ++i) text_[i] = static_cast<char>(bytes[i]);
    text_[kept] = '\0';
    return text_;
  }

 private:
  char text_[kMaxLength + 1];
};

}  // namespace dvi
}  // namespace zorlatex

#endif
