// The smallest complete host of the label interpreter: the three collaborators, one label
// measured and drawn. Its "font" is a made-up monospaced one so that the file needs nothing but
// the library; a real host answers the same questions from its font engine (tools/zorlabel does
// it with FreeType). Prints the label's extent and the runs a renderer would draw.

#include <cstdio>
#include <cstring>
#include <string>

#include <zortex/zortex.h>

namespace {

using String = std::string;
using FontInfo = zortex::FontInfoTemplate<char, String>;

// Layout units are pixels at 96 dpi. Every glyph is 0.6 em wide; the vertical metrics are
// fractions of the em. All queries answer for the font of the latest setFont.
class MonospacedMetrics : public zortex::AbstractFontMetricsTemplate<char, String> {
 public:
  void setFont(FontInfo* font) override {
    // The interpreter reuses `font` for the next font: keep what is needed, not the pointer.
    // Symbol commands (\alpha, \leq, ...) come in the font "Symbol", one byte each in the
    // Adobe Symbol encoding (\leq is 163): map that name to a Symbol-encoded font, since a
    // Unicode font would draw 163 as the pound sign.
    em_ = font->getPointSize() * getPointScale();
  }
  double getPointScale() override { return 96.0 / 72.0; }
  // Read as |height - descent|, the cap line above the baseline: cap height plus descent.
  int getHeight() override { return units(0.7 + 0.2); }
  int getDescent() override { return units(0.2); }  // below the baseline, positive
  int getAscent() override { return units(0.8); }   // above the baseline, positive
  int getLineSpacing() override { return units(1.2); }  // baseline to baseline
  int getStringWidth(const String& text) override {
    return units(0.6 * static_cast<double>(text.size()));
  }

 private:
  int units(double ems) const { return static_cast<int>(ems * em_ + 0.5); }
  double em_ = 16;
};

class StrUtil : public zortex::TexStrUtilTemplate<char, String> {
 public:
  // Returning the line itself lets plain-text runs point at it instead of copying it.
  const char* prepareString(const char* line) override { return line; }
  char* findChar(const char* text, int ch) override {
    return const_cast<char*>(std::strchr(text, ch));
  }
  // Bytes above 127 arrive sign-extended (negative): only ASCII blanks count here, which is
  // well defined for every value (std::isspace is not, for negative ones).
  int isSpace(int ch) override { return ch == ' ' || ch == '\t'; }
};

// The formats are printf-style with "%s" for the reason and the text; print them as text.
class Warner : public zortex::WarnerTemplate<char> {
 public:
  void warn(const char* message) override { std::fprintf(stderr, "warning: %s\n", message); }
  void warnWithText(const char* format, const char* text) override {
    std::fprintf(stderr, "warning: %s [%s]\n", format, text);
  }
  void warnWithReasonAndText(const char* /*format*/, const char* reason, const char* text) override {
    std::fprintf(stderr, "warning: %s in [%s]\n", reason, text);
  }
};

// Run text with bytes above 127 (Symbol codes, for one) shown as \xNN.
std::string printable(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += byte < 128 ? std::string(1, *p) : std::string(escaped);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string label = argc > 1 ? argv[1] : "x^2_i + \\alpha \\leq {\\bf y}";
  char* lines[] = {&label[0]};

  StrUtil strUtil;
  Warner warner;
  MonospacedMetrics metrics;
  zortex::ZorTexParser parser(&strUtil, &warner, /*useTexFonts=*/false);

  FontInfo font;
  font.setName("serif");
  font.setSize(12);
  font.setWeight(zortex::TexFontWeightNormal);
  font.setAngle(zortex::TexFontAngleNormal);

  // `failed` is read as well as written: true on entry lays the label out as plain text, so it
  // starts false for every label.
  bool failed = false;
  zortex::TexRect extent{};
  parser.GetZorTexExtent(&metrics, lines, 1, true, &font, zortex::TexHorzAlignLeft,
                         zortex::TexVertAlignBaseline, &failed, 0.0, &extent);
  std::printf("extent: left %d top %d right %d bottom %d%s\n", extent.left, extent.top,
              extent.right, extent.bottom, failed ? " (markup not understood: plain text)" : "");

  failed = false;
  zortex::TexReal_point3 anchor{100, 50, 0};
  zortex::TexPackageTemplate<char, String>* package = nullptr;
  // The result is 0 or 1 either way; `failed` is what tells whether the markup was understood.
  parser.CreateZorTexPackageForDrawing(lines, 1, true, &metrics, &font, zortex::TexHorzAlignLeft,
                                       zortex::TexVertAlignBaseline, &failed, 0.0, &anchor,
                                       &package);
  for (auto* item = package; item != nullptr; item = item->next) {
    const std::string name = item->fontInfo->getName();
    std::printf("draw \"%s\" at (%d, %d) in %s %g pt%s%s\n", printable(item->text).c_str(),
                item->x, item->y,
                name.c_str(), item->fontInfo->getPointSize(),
                item->fontInfo->getWeight() == zortex::TexFontWeightBold ? " bold" : "",
                item->hasColor ? " in colour" : "");
  }
  parser.DestroyZorTexPackage(package);
  return failed ? 1 : 0;
}
