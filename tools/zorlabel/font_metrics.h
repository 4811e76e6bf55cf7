#ifndef ZORLABEL_FONT_METRICS_H
#define ZORLABEL_FONT_METRICS_H

// The metrics object the interpreter measures with. Layout units are device pixels at the
// tool's resolution: a point is dpi/72 units. Every query answers for the font of the latest
// setFont; fonts come from the registry and their scaled metrics are cached per size.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <zortex/collaborators.h>

#include "font_registry.h"
#include "text_codec.h"

namespace zorlabel {

// Metrics of one font at one pixel size, in whole layout units.
struct SizedMetrics {
  int ascent = 0;
  int descent = 0;
  int capHeight = 0;
  int lineSpacing = 0;
};

// The size-dependent part, shared by both character types.
class MetricsCore {
 public:
  MetricsCore(FontRegistry& registry, double dpi, std::string fallbackFamily);

  double pointScale() const { return dpi_ / 72.0; }

  // Selects a font. A font that cannot be found is measured with the fallback family and
  // remembered in `error()`: the interpreter cannot be told, so the caller checks afterwards.
  void select(const std::string& family, double pointSize, int weight, int angle);

  const SizedMetrics& metrics() const { return *current_; }
  int width(const std::vector<char32_t>& codes);

  ResolvedFont* font() const { return font_; }
  double pixelSize() const { return pixelSize_; }
  const std::string& error() const { return error_; }

 private:
  FontRegistry& registry_;
  double dpi_;
  std::string fallbackFamily_;
  ResolvedFont* font_ = nullptr;
  double pixelSize_ = 0;
  std::map<std::pair<ResolvedFont*, double>, SizedMetrics> sized_;
  const SizedMetrics* current_;
  SizedMetrics none_;
  std::string error_;
};

// Clamps a layout quantity into the range the interpreter's int arithmetic can carry.
int toLayoutUnits(double value);

template <class CharT, class String>
class FontMetrics : public zortex::AbstractFontMetricsTemplate<CharT, String> {
 public:
  FontMetrics(FontRegistry& registry, double dpi, std::string fallbackFamily = "serif")
      : core_(registry, dpi, std::move(fallbackFamily)) {}

  void setFont(zortex::FontInfoTemplate<CharT, String>* font) override {
    if (!font) return;
    core_.select(toUtf8(font->getName()), font->getPointSize(), font->getWeight(),
                 font->getAngle());
  }
  double getPointScale() override { return core_.pointScale(); }
  // Cap height plus descent: the interpreter reads |height - descent| as the cap line.
  int getHeight() override { return core_.metrics().capHeight + core_.metrics().descent; }
  int getDescent() override { return core_.metrics().descent; }
  int getStringWidth(const String& text) override { return core_.width(codePoints(text)); }
  int getAscent() override { return core_.metrics().ascent; }
  int getLineSpacing() override { return core_.metrics().lineSpacing; }

  const std::string& error() const { return core_.error(); }
  MetricsCore& core() { return core_; }

 private:
  MetricsCore core_;
};

}  // namespace zorlabel

#endif
