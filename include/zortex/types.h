#ifndef ZORTEX_TYPES_H
#define ZORTEX_TYPES_H

#include "zortex/export.h"

namespace zortex {

// Fixed int width: hosts pass values outside the named ones (an unknown alignment acts as the
// default, unknown weights pass through), which must stay well defined.
enum TexTextHorzAlign : int {
  TexHorzAlignLeft = 0,
  TexHorzAlignCenter = 1,
  TexHorzAlignRight = 2
};

enum TexTextVertAlign : int {
  TexVertAlignTop = 0,
  TexVertAlignCap = 1,
  TexVertAlignMiddle = 2,
  TexVertAlignBaseline = 3,
  TexVertAlignBottom = 4
};

enum TexFontAngleType : int {
  TexFontAngleNormal = 0,
  TexFontAngleItalic = 1,
  TexFontAngleSlanted = 2
};

enum TexFontWeightType : int {
  TexFontWeightNormal = 1,
  TexFontWeightBold = 3
};

// Axis-aligned rectangle in layout units (y grows downwards).
struct TexRect {
  int top;
  int left;
  int bottom;
  int right;
};

struct TexReal_point3 {
  double x;
  double y;
  double z;
};

// Font description handed to the host's metrics object and carried by package items.
template <class CharT, class String>
class ZOR_API FontInfoTemplate {
 public:
  FontInfoTemplate() = default;
  virtual ~FontInfoTemplate() = default;

  void setName(const String& name) { name_ = name; }
  void setSize(double size) { pointSize_ = size; }
  void setAngle(TexFontAngleType angle) { angle_ = angle; }
  void setWeight(TexFontWeightType weight) { weight_ = weight; }

  String getName() const { return name_; }
  double getPointSize() const { return pointSize_; }
  TexFontAngleType getAngle() const { return angle_; }
  TexFontWeightType getWeight() const { return weight_; }

 private:
  String name_;
  double pointSize_ = 0.0;
  TexFontWeightType weight_ = TexFontWeightNormal;
  TexFontAngleType angle_ = TexFontAngleNormal;
};

}  // namespace zortex

#endif
