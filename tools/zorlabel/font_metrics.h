#ifndef ZORLABEL_FONT_METRICS_H
#define ZORLABEL_FONT_METRICS_H

// The metrics object the interpreter measures with. Layout units are device pixels at the
// tool's resolution: a point is dpi/72 units. Every query answers for the font of the latest
// setFont; fonts come from the registry and their scaled metrics are cached per size.

#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <zortex/collaborators.h>

#include "font_registry.h"
#include "text_codec.h"

namespace zorlabel {

// Clamps a layout quantity into the range the interpreter's int arithmetic can carry.
int toLayoutUnits(double value);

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

  // Advance width of interpreter text in the selected font: bytes as ISO-8859-1 codes, 16-bit
  // units as themselves. Allocates nothing once the text's characters have been seen in it.
  template <class CharT>
  int width(const CharT* text, std::size_t length) {
    if (!font_ || pixelSize_ == 0) return 0;
    using Unit = std::make_unsigned_t<CharT>;
    const double scale = pixelSize_ / font_->unitsPerEm;
    double total = 0;
    for (std::size_t i = 0; i < length; ++i) {
      total += static_cast<double>(registry_.glyph(*font_, static_cast<Unit>(text[i])).advance) * scale;
    }
    return toLayoutUnits(total);
  }

  // What a selection resolved to; kept by the metrics object so that selecting the same font
  // again costs no resolution.
  struct Selection {
    ResolvedFont* font;
    double pixelSize;
    const SizedMetrics* metrics;
  };
  Selection selection() const { return {font_, pixelSize_, current_}; }
  void reselect(const Selection& s) {
    font_ = s.font;
    pixelSize_ = s.pixelSize;
    current_ = s.metrics;
  }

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


template <class CharT, class String>
class FontMetrics : public zortex::AbstractFontMetricsTemplate<CharT, String> {
 public:
  FontMetrics(FontRegistry& registry, double dpi, std::string fallbackFamily = "serif")
      : core_(registry, dpi, std::move(fallbackFamily)) {}

  // The interpreter selects the same few fonts label after label; they are found again here by
  // the interpreter's own name, without converting it or asking the registry.
  void setFont(zortex::FontInfoTemplate<CharT, String>* font) override {
    if (!font) return;
    const String name = font->getName();
    const double pointSize = font->getPointSize();
    const int weight = font->getWeight();
    const int angle = font->getAngle();
    for (const Remembered& r : remembered_) {
      if (r.pointSize == pointSize && r.weight == weight && r.angle == angle && r.name == name) {
        core_.reselect(r.selection);
        return;
      }
    }
    core_.select(toUtf8(name), pointSize, weight, angle);
    if (remembered_.size() < kRemembered) {
      remembered_.push_back({name, pointSize, weight, angle, core_.selection()});
    }
  }
  double getPointScale() override { return core_.pointScale(); }
  // Cap height plus descent: the interpreter reads |height - descent| as the cap line.
  int getHeight() override { return core_.metrics().capHeight + core_.metrics().descent; }
  int getDescent() override { return core_.metrics().descent; }
  int getStringWidth(const String& text) override { return core_.width(text.data(), text.size()); }
  int getAscent() override { return core_.metrics().ascent; }
  int getLineSpacing() override { return core_.metrics().lineSpacing; }

  const std::string& error() const { return core_.error(); }
  MetricsCore& core() { return core_; }

 private:
  struct Remembered {
    String name;
    double pointSize;
    int weight;
    int angle;
    MetricsCore::Selection selection;
  };
  // Enough for the fonts and sizes of any ordinary label; beyond it fonts are resolved anew.
  static constexpr std::size_t kRemembered = 32;

  MetricsCore core_;
  std::vector<Remembered> remembered_;
};

}  // namespace zorlabel

#endif
