#ifndef ZOR_TEX_ROTATION_H
#define ZOR_TEX_ROTATION_H

// The sine and cosine of a label's rotation, and the positions they turn. They are computed in
// double precision and then held as floats: rotated positions and corners depend on that
// rounding (at 90 degrees the cosine is a tiny positive float, not zero), and hosts compare
// against those values.

namespace zortex {

struct TexRotation {
  float sine;
  float cosine;
};

TexRotation rotationForAngle(double degrees);

struct TexPoint {
  int x;
  int y;
};

// Where the layout point (0, 0) lands: the anchor, truncated, moved by the alignment offsets
// turned in single precision.
TexPoint rotatedOrigin(const TexRotation& rotation, double anchorX, double anchorY, int dx, int dy);

// A layout point (x, baseline) turned about the layout origin and placed from `origin`. The
// offset is kept whole: runs far from the origin are not folded into a 16-bit range.
TexPoint rotatedPosition(const TexRotation& rotation, TexPoint origin, int x, int baseline);

}  // namespace zortex

#endif
