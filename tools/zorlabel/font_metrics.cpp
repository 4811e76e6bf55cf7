#include "font_metrics.h"

#include <cmath>
#include <limits>

namespace zorlabel {

namespace {

// Beyond this a label cannot be laid out or drawn meaningfully; it also keeps every sum of
// widths far from int overflow inside the interpreter.
constexpr double kLimit = 1 << 28;

// Vertical extents round outwards so that glyph ink stays inside the boxes built from them.
int ceilUnits(double value) { return toLayoutUnits(std::ceil(value - 1e-6)); }

}  // namespace

int toLayoutUnits(double value) {
  if (std::isnan(value)) return 0;
  if (value > kLimit) return static_cast<int>(kLimit);
  if (value < -kLimit) return -static_cast<int>(kLimit);
  return static_cast<int>(std::lround(value));
}

MetricsCore::MetricsCore(FontRegistry& registry, double dpi, std::string fallbackFamily)
    : registry_(registry), dpi_(dpi), fallbackFamily_(std::move(fallbackFamily)), current_(&none_) {}

void MetricsCore::select(const std::string& family, double pointSize, int weight, int angle) {
  std::string error;
  font_ = registry_.resolve(family, weight, angle, error);
  if (!font_) {
    if (error_.empty()) error_ = error;
    std::string ignored;
    font_ = registry_.resolve(fallbackFamily_, weight, angle, ignored);
  }
  double pixels = pointSize * pointScale();
  if (!std::isfinite(pixels) || pixels <= 0) pixels = 0;
  pixelSize_ = std::min(pixels, kLimit);
  if (!font_ || pixelSize_ == 0) {
    current_ = &none_;
    return;
  }
  auto key = std::make_pair(font_, pixelSize_);
  auto found = sized_.find(key);
  if (found == sized_.end()) {
    const double scale = pixelSize_ / font_->unitsPerEm;
    SizedMetrics m;
    m.ascent = ceilUnits(font_->ascent * scale);
    m.descent = ceilUnits(font_->descent * scale);
    m.capHeight = toLayoutUnits(font_->capHeight * scale);
    m.lineSpacing = toLayoutUnits(font_->lineSpacing * scale);
    found = sized_.emplace(key, m).first;
  }
  current_ = &found->second;
}

}  // namespace zorlabel
