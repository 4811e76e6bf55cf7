#include "dvi/glyph_walker.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "dvi/dvi_opcodes.h"
#include "dvi/dvi_reader.h"
#include "dvi/dvi_state.h"
#include "dvi/dvips_color.h"

namespace zorlatex {
namespace dvi {

namespace {

const char kBoundsTag[] = "bounds:";

// A font's character dimensions already scaled to its size, so that each character costs one
// look-up; codes the font lacks are absent (width 0, as dvitype takes them).
struct ScaledFont {
  bool hasMetrics = false;
  int firstChar = 0;
  struct Box {
    bool exists;
    int width;
    int height;
    int depth;
  };
  std::vector<Box> chars;

  const Box* find(unsigned code) const {
    // Codes of more than one byte are taken modulo 256 for their width, as dvitype does.
    const long index = static_cast<long>(code % 256) - firstChar;
    if (index < 0 || index >= static_cast<long>(chars.size())) return nullptr;
    return chars[static_cast<std::size_t>(index)].exists ? &chars[static_cast<std::size_t>(index)]
                                                         : nullptr;
  }
};

ScaledFont scaleFont(const TfmMetrics& metrics, int scaledSize) {
  ScaledFont font;
  font.firstChar = metrics.firstChar;
  font.chars.reserve(metrics.chars.size());
  for (const TfmMetrics::Char& c : metrics.chars) {
    font.chars.push_back({c.exists, scaleFixWord(c.width, scaledSize),
                          scaleFixWord(c.height, scaledSize), scaleFixWord(c.depth, scaledSize)});
  }
  return font;
}

class Walker {
 public:
  Walker(const TfmLoader& loader, GlyphWalk& out) : loader_(loader), out_(out) {}

  void run(const unsigned char* data, std::size_t length);

 private:
  void defineFont(int number, const char* name, int scaledSize, int designSize);
  void character(unsigned code, bool advance);
  void rule(int height, int width, bool advance);
  void special(const unsigned char* text, std::size_t length);

  const TfmLoader& loader_;
  GlyphWalk& out_;
  DviRegisters r_;
  DviStack stack_;
  DviFontName fontName_;
  ColorStack colors_;
  std::map<int, int> fontIndex_;  // DVI font number to index into out_.fonts
  // Each file is looked for once, however often a damaged DVI defines fonts.
  std::map<std::string, std::pair<bool, TfmMetrics>> loaded_;
  std::vector<ScaledFont> scaled_;
  int current_ = -1;              // index of the selected font, -1 before any selection
};

void Walker::defineFont(int number, const char* name, int scaledSize, int designSize) {
  GlyphFont font{name, scaledSize, designSize, false};
  TfmMetrics metrics;
  ScaledFont scaled;
  // TeX loads fonts only at positive sizes below 2048pt; any other size cannot be scaled.
  auto known = loaded_.find(font.name);
  if (known == loaded_.end()) {
    const bool found = loader_(font.name, metrics);
    known = loaded_.emplace(font.name, std::make_pair(found, std::move(metrics))).first;
  }
  if (scaledSize > 0 && scaledSize < (1 << 27) && known->second.first) {
    scaled = scaleFont(known->second.second, scaledSize);
    scaled.hasMetrics = true;
    font.hasMetrics = true;
  }
  const int index = static_cast<int>(out_.fonts.size());
  out_.fonts.push_back(std::move(font));
  scaled_.push_back(std::move(scaled));
  fontIndex_[number] = index;
}

void Walker::character(unsigned code, bool advance) {
  if (current_ < 0) return;
  const ScaledFont& font = scaled_[static_cast<std::size_t>(current_)];
  if (!font.hasMetrics) out_.missingMetrics = true;
  const ScaledFont::Box* box = font.find(code);
  PositionedGlyph glyph{r_.h, r_.v, code, current_, 0, 0, 0, colors_.current(), out_.pages - 1};
  if (box != nullptr) {
    glyph.width = box->width;
    glyph.height = box->height;
    glyph.depth = box->depth;
  }
  out_.glyphs.push_back(glyph);
  if (advance) r_.h = wrapAdd(r_.h, glyph.width);
}

void Walker::rule(int height, int width, bool advance) {
  if (height > 0 && width > 0) {
    out_.rules.push_back({r_.h, r_.v, width, height, colors_.current(), out_.pages - 1});
  }
  if (advance) r_.h = wrapAdd(r_.h, width);
}

void Walker::special(const unsigned char* text, std::size_t length) {
  const std::size_t tagLength = sizeof kBoundsTag - 1;
  if (length >= tagLength && std::memcmp(text, kBoundsTag, tagLength) == 0) {
    out_.boundsFound = true;
    out_.boundsH = r_.h;
    out_.boundsV = r_.v;
    return;
  }
  colors_.apply(readColorSpecial(text, length));
}

void Walker::run(const unsigned char* data, std::size_t length) {
  if (data == nullptr || length == 0) return;
  DviReader reader(data, length);
  while (const unsigned char* const opcode = reader.take(1)) {
    const unsigned op = *opcode;
    if (op < 128) {
      character(op, true);
      continue;
    }
    const DviOpcodeInfo& info = kDviOpcodes[op];
    const unsigned char* const params = reader.take(info.fixedBytes);
    if (params == nullptr) return;
    const std::uint32_t lead = bigEndianUnsigned(params, info.paramBytes);
    const int signedLead = info.sign == DviSign::Signed ? bigEndianSigned(params, info.paramBytes)
                                                        : asSigned32(lead);
    switch (info.action) {
      case DviAction::OpcodeChar:
        character(op, true);
        break;
      case DviAction::SetChar:
        character(lead, true);
        break;
      case DviAction::PutChar1:
      case DviAction::PutChar:
        character(lead, false);
        break;
      case DviAction::SetRule:
      case DviAction::PutRule:
        rule(signedLead, bigEndianSigned(params + 4, 4), info.action == DviAction::SetRule);
        break;
      case DviAction::Nop:
      case DviAction::EndPage:
      case DviAction::Undefined:
        break;
      case DviAction::BeginPage:
        r_ = DviRegisters{};
        stack_.clear();
        ++out_.pages;
        break;
      case DviAction::Push:
        stack_.push(r_);
        break;
      case DviAction::Pop:
        stack_.pop(r_);
        break;
      case DviAction::Right:
      case DviAction::W:
      case DviAction::W0:
      case DviAction::X:
      case DviAction::X0:
      case DviAction::Down:
      case DviAction::Y:
      case DviAction::Y0:
      case DviAction::Z:
      case DviAction::Z0:
        applyMovement(r_, info.action, signedLead);
        break;
      case DviAction::FontNum:
      case DviAction::Font: {
        const int number = info.action == DviAction::FontNum ? static_cast<int>(op) - 171
                                                              : signedLead;
        const auto found = fontIndex_.find(number);
        current_ = found == fontIndex_.end() ? -1 : found->second;
        break;
      }
      case DviAction::Special: {
        const unsigned char* const text = reader.take(lead);
        if (text == nullptr) return;
        special(text, lead);
        break;
      }
      case DviAction::FontDef: {
        const unsigned char* const rest = params + info.paramBytes;  // c[4] s[4] d[4] a[1] l[1]
        const unsigned nameLength = static_cast<unsigned>(rest[12]) + rest[13];
        const unsigned char* const name = reader.take(nameLength);
        if (name == nullptr) return;
        defineFont(signedLead, fontName_.assign(name, nameLength), bigEndianSigned(rest + 4, 4),
                   bigEndianSigned(rest + 8, 4));
        break;
      }
      case DviAction::Preamble:
        if (reader.take(params[13]) == nullptr) return;
        break;
      case DviAction::Post:
      case DviAction::PostPost:
        return;
    }
  }
}

}  // namespace

void walkGlyphs(const unsigned char* data, std::size_t length, const TfmLoader& loader,
                GlyphWalk& out) {
  out = GlyphWalk{};
  Walker(loader, out).run(data, length);
}

}  // namespace dvi
}  // namespace zorlatex
