#ifndef ZOR_TEX_LEGACY_LAYOUT_ARITHMETIC_H
#define ZOR_TEX_LEGACY_LAYOUT_ARITHMETIC_H

#include "tex/legacy/prelude.h"

// Integer arithmetic of the layout. Sizes, widths and positions come from the markup and from the
// host's metrics object, so any of them may be huge or negative; every sum and product here is
// formed wide and clamped to the int range, which leaves ordinary values exactly as plain int
// arithmetic would give them.

#include <climits>
#include <cmath>

namespace zortex_legacy {
namespace layout {

inline int saturate(long long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

inline int add(int a, int b) { return saturate(static_cast<long long>(a) + b); }
inline int sub(int a, int b) { return saturate(static_cast<long long>(a) - b); }
inline int neg(int a) { return saturate(-static_cast<long long>(a)); }
inline int abs(int a) { return saturate(a < 0 ? -static_cast<long long>(a) : a); }
inline int mul(int a, int b) { return saturate(static_cast<long long>(a) * b); }
inline int max(int a, int b) { return a > b ? a : b; }
inline int min(int a, int b) { return a < b ? a : b; }

// Truncation toward zero; NaN gives 0 and values beyond the int range give its ends.
inline int truncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Nominal height of a point size: the truncated product with the metrics' point scale.
inline int nominalHeight(double pointScale, int pointSize) {
  return truncToInt(pointScale * static_cast<double>(pointSize));
}

// Half a nominal height, rounded down: the distance of script baselines from their base.
inline int halfHeight(int nominal) {
  return nominal / 2 - ((nominal % 2 != 0 && nominal < 0) ? 1 : 0);
}

// Each of the first three script levels shrinks the size to four fifths (truncated).
inline int scriptSize(int pointSize) {
  return static_cast<int>(static_cast<long long>(pointSize) * 4 / 5);
}

// A newline inside a line moves the baseline down by 1.4 nominal heights.
inline int newlineAdvance(int nominal) { return truncToInt(1.4 * static_cast<double>(nominal)); }

// Start of a centred line within the block: both widths are rounded up before halving.
inline int centredLineStart(int blockWidth, int lineWidth) {
  return saturate((static_cast<long long>(blockWidth) + 1) / 2 -
                  (static_cast<long long>(lineWidth) + 1) / 2);
}

// Offset that centres a block of this width on the anchor.
inline int centredBlockOffset(int blockWidth) {
  return saturate(-((static_cast<long long>(blockWidth) + 1) / 2));
}

}  // namespace layout
}  // namespace zortex_legacy

#endif
