#include "dvi/glyph_walker.h"

#include <cstdint>
#include <map>
#include <utility>

#include "dvi/bounds_special.h"
#include "dvi/command_loop.h"
#include "dvi/dvi_state.h"
#include "dvi/dvips_color.h"

namespace zorlatex {
namespace dvi {

namespace {

// TeX loads fonts only at positive sizes below 2048pt; any other size cannot be scaled.
bool scalableSize(int scaledSize) { return scaledSize > 0 && scaledSize < (1 << 27); }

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

  const Box* find(std::uint32_t code) const {
    // Codes of more than one byte are taken modulo 256 for their width, as dvitype does.
    const long index = static_cast<long>(code % 256) - firstChar;
    if (index < 0 || index >= static_cast<long>(chars.size())) return nullptr;
    return chars[static_cast<std::size_t>(index)].exists ? &chars[static_cast<std::size_t>(index)]
                                                         : nullptr;
  }
  int width(std::uint32_t code) const {
    const Box* box = find(code);
    return box == nullptr ? 0 : box->width;
  }
};

ScaledFont scaleFont(const TfmMetrics& metrics, int scaledSize) {
  ScaledFont font;
  font.hasMetrics = true;
  font.firstChar = metrics.firstChar;
  font.chars.reserve(metrics.chars.size());
  for (const TfmMetrics::Char& c : metrics.chars) {
    font.chars.push_back({c.exists, scaleFixWord(c.width, scaledSize),
                          scaleFixWord(c.height, scaledSize), scaleFixWord(c.depth, scaledSize)});
  }
  return font;
}

// A font as a DVI or a virtual font selects it: a real one (an index into the walk's fonts) or
// a virtual one at one size (an index into the walker's virtual fonts).
struct FontRef {
  enum Kind : std::uint8_t { None, Real, Virtual } kind = None;
  int index = -1;
};

struct VirtualInstance {
  std::shared_ptr<const VfFont> vf;
  int size = 0;
  ScaledFont widths;               // its own metrics: how far its characters move h
  std::map<int, FontRef> locals;   // by the numbers its packets select
  FontRef first;                   // selected when a packet starts
};

// What a walk knows about one font name, looked up once.
struct NameInfo {
  bool hasMetrics = false;
  TfmMetrics metrics;
  std::shared_ptr<const VfFont> vf;
};

class Walker {
 public:
  Walker(FontSource& source, const WalkLimits& limits, GlyphWalk& out)
      : source_(source), limits_(limits), out_(out) {}

  void run(const unsigned char* data, std::size_t length);

  // Events of the DVI itself and of virtual fonts' packets.
  void character(FontRef font, DviRegisters& r, bool advance, std::uint32_t code, int depth);
  void rule(const DviRegisters& r, int height, int width);
  void colorSpecial(const unsigned char* text, std::size_t length) {
    colors_.apply(readColorSpecial(text, length));
  }
  void boundsSpecial(const DviRegisters& r, const unsigned char* text, std::size_t length);
  void defineFont(int number, const std::string& name, int scaledSize, int designSize);
  FontRef fontNumbered(int number) const {
    const auto found = fontNumbers_.find(number);
    return found == fontNumbers_.end() ? FontRef{} : found->second;
  }
  void beginPage();
  void finishPage();

 private:
  struct PageFindings;
  void fold(const PageFindings& page);
  const NameInfo* lookUp(const std::string& name);
  FontRef font(const std::string& name, int scaledSize, int designSize, int depth);
  void expand(const VirtualInstance& font, std::uint32_t code, const DviRegisters& at, int depth);
  bool roomForMark() {
    // Marks outside any page belong to no page that could be kept.
    if (limits_.labelPageOnly && !inPage_) return false;
    // Counted per page, so that a page read past cannot crowd out the label's page; at most
    // two pages' marks are held at once.
    if (out_.glyphs.size() - keptGlyphs_ + out_.rules.size() - keptRules_ < limits_.maxMarks) {
      return true;
    }
    page_.truncated = true;
    return false;
  }

  FontSource& source_;
  const WalkLimits& limits_;
  GlyphWalk& out_;
  ColorStack colors_;
  std::map<int, FontRef> fontNumbers_;
  std::map<std::string, NameInfo> names_;
  std::map<std::pair<std::string, int>, FontRef> bySize_;
  std::vector<ScaledFont> scaled_;  // beside out_.fonts
  std::vector<VirtualInstance> virtuals_;
  std::size_t packetBytes_ = 0;

  bool limitReached_ = false;  // of fonts, font numbers or names

  // What one page found: what it lacked, whether a limit cut it, and its bounds special.
  struct PageFindings {
    bool missingMetrics = false;
    bool missingPackets = false;
    bool truncated = false;
    bool bounds = false;
    int boundsH = 0;
    int boundsV = 0;
    Extents extents{0, 0, 0, 0};
  };
  // The page being read, and what is kept of the earlier ones (labelPageOnly).
  bool inPage_ = false;
  PageFindings page_;
  PageFindings keptFindings_;
  bool kept_ = false;
  std::size_t keptGlyphs_ = 0;
  std::size_t keptRules_ = 0;
};

// The DVI's own commands.
class PageActions : public DviActions {
 public:
  explicit PageActions(Walker& walker) : walker_(walker) {}

  bool character(DviRegisters& r, DviAction kind, std::uint32_t code) {
    walker_.character(current_, r, kind == DviAction::OpcodeChar || kind == DviAction::SetChar,
                      code, 0);
    return true;
  }
  bool rule(const DviRegisters& r, int height, int width) {
    walker_.rule(r, height, width);
    return true;
  }
  bool beginPage(DviRegisters&) {
    walker_.beginPage();
    return true;
  }
  bool endPage(const DviRegisters&) {
    walker_.finishPage();
    return true;
  }
  bool selectFont(int number) {
    current_ = walker_.fontNumbered(number);
    return true;
  }
  bool special(const DviRegisters& r, const unsigned char* text, std::uint32_t length) {
    walker_.boundsSpecial(r, text, length);
    return true;
  }
  bool defineFont(int number, std::uint32_t, int scaledSize, int designSize,
                  const unsigned char* name, unsigned nameLength) {
    walker_.defineFont(number, fontName_.assign(name, nameLength), scaledSize, designSize);
    return true;
  }

 private:
  Walker& walker_;
  DviFontName fontName_;
  FontRef current_;
};

// The commands of one character's packet in a virtual font: its lengths are fractions of the
// font's size, its fonts are the virtual font's local ones. Pages, font definitions and the
// preamble have no place in a packet and end it.
class PacketActions : public DviActions {
 public:
  PacketActions(Walker& walker, const VirtualInstance& font, int depth)
      : walker_(walker), font_(font), depth_(depth), current_(font.first) {}

  bool character(DviRegisters& r, DviAction kind, std::uint32_t code) {
    walker_.character(current_, r, kind == DviAction::OpcodeChar || kind == DviAction::SetChar,
                      code, depth_);
    return true;
  }
  bool rule(const DviRegisters& r, int height, int width) {
    walker_.rule(r, height, width);
    return true;
  }
  bool beginPage(DviRegisters&) { return false; }
  bool endPage(const DviRegisters&) { return false; }
  bool selectFont(int number) {
    const auto found = font_.locals.find(number);
    current_ = found == font_.locals.end() ? FontRef{} : found->second;
    return true;
  }
  bool special(const DviRegisters&, const unsigned char* text, std::uint32_t length) {
    walker_.colorSpecial(text, length);
    return true;
  }
  bool defineFont(int, std::uint32_t, int, int, const unsigned char*, unsigned) { return false; }
  bool preamble() { return false; }
  int scale(int amount) const { return scaleFixWord(amount, font_.size); }

 private:
  Walker& walker_;
  const VirtualInstance& font_;
  int depth_;
  FontRef current_;
};

const NameInfo* Walker::lookUp(const std::string& name) {
  auto known = names_.find(name);
  if (known != names_.end()) return &known->second;
  if (names_.size() >= limits_.maxFontNames) return nullptr;
  NameInfo info;
  info.hasMetrics = source_.metrics(name, info.metrics);
  info.vf = source_.virtualFont(name);
  return &names_.emplace(name, std::move(info)).first->second;
}

// The font of that name at that size, registered on first use. A virtual font brings its local
// fonts along, each at its share of the virtual font's size.
FontRef Walker::font(const std::string& name, int scaledSize, int designSize, int depth) {
  const auto key = std::make_pair(name, scaledSize);
  const auto known = bySize_.find(key);
  if (known != bySize_.end()) return known->second;
  const NameInfo* info = lookUp(name);
  if (info == nullptr || out_.fonts.size() + virtuals_.size() >= limits_.maxFonts) {
    limitReached_ = true;
    return FontRef{};
  }
  const bool scalable = scalableSize(scaledSize);
  if (info->vf != nullptr && depth < limits_.maxVirtualDepth) {
    FontRef ref{FontRef::Virtual, static_cast<int>(virtuals_.size())};
    // Registered before its local fonts, so a virtual font that names itself finds itself.
    bySize_.emplace(key, ref);
    virtuals_.emplace_back();
    VirtualInstance instance;
    instance.vf = info->vf;
    instance.size = scaledSize;
    if (info->hasMetrics && scalable) instance.widths = scaleFont(info->metrics, scaledSize);
    for (const VfFont::LocalFont& local : info->vf->fonts) {
      // A local font's design size is a fix_word in points: 16 of its units to a scaled point.
      const int localSize = scaleFixWord(local.scaledSize, scaledSize);
      const FontRef localRef = font(local.name, localSize, local.designSize / 16, depth + 1);
      instance.locals.emplace(local.number, localRef);
      if (&local == &info->vf->fonts.front()) instance.first = localRef;
    }
    virtuals_[static_cast<std::size_t>(ref.index)] = std::move(instance);
    return ref;
  }
  if (info->vf != nullptr) {
    // Nested deeper than the limit: what it stands for is never drawn.
    limitReached_ = true;
    return FontRef{};
  }
  GlyphFont glyphFont;
  glyphFont.name = name;
  glyphFont.scaledSize = scaledSize;
  glyphFont.designSize = designSize;
  ScaledFont scaled;
  if (info->hasMetrics && scalable) {
    scaled = scaleFont(info->metrics, scaledSize);
    glyphFont.hasMetrics = true;
  }
  source_.describeOutline(glyphFont);
  FontRef ref{FontRef::Real, static_cast<int>(out_.fonts.size())};
  out_.fonts.push_back(std::move(glyphFont));
  scaled_.push_back(std::move(scaled));
  bySize_.emplace(key, ref);
  return ref;
}

void Walker::defineFont(int number, const std::string& name, int scaledSize, int designSize) {
  // A number keeps its first definition: TeX defines each once, and the postamble, which
  // repeats them, is never read.
  if (fontNumbers_.count(number) != 0) return;
  if (fontNumbers_.size() >= limits_.maxFontNumbers) {
    limitReached_ = true;
    return;
  }
  fontNumbers_.emplace(number, font(name, scaledSize, designSize, 0));
}

void Walker::character(FontRef ref, DviRegisters& r, bool advance, std::uint32_t code,
                       int depth) {
  if (ref.kind == FontRef::None) return;
  if (ref.kind == FontRef::Virtual) {
    const VirtualInstance& font = virtuals_[static_cast<std::size_t>(ref.index)];
    if (!font.widths.hasMetrics) page_.missingMetrics = true;
    expand(font, code, r, depth + 1);
    if (advance) r.h = wrapAdd(r.h, font.widths.width(code));
    return;
  }
  const ScaledFont& font = scaled_[static_cast<std::size_t>(ref.index)];
  if (!font.hasMetrics) page_.missingMetrics = true;
  const ScaledFont::Box* box = font.find(code);
  PositionedGlyph glyph{r.h, r.v, code, ref.index, 0, 0, 0, colors_.current(), out_.pages - 1};
  if (box != nullptr) {
    glyph.width = box->width;
    glyph.height = box->height;
    glyph.depth = box->depth;
  }
  if (roomForMark()) out_.glyphs.push_back(glyph);
  if (advance) r.h = wrapAdd(r.h, glyph.width);
}

// A packet runs as though enclosed in push and pop, with w, x, y and z at 0 and the virtual
// font's first local font selected.
void Walker::expand(const VirtualInstance& font, std::uint32_t code, const DviRegisters& at,
                    int depth) {
  const VfFont::Packet* packet = font.vf->find(code);
  if (packet == nullptr) {
    page_.missingPackets = true;
    return;
  }
  if (depth > limits_.maxVirtualDepth || packet->length > limits_.maxPacketBytes - packetBytes_) {
    page_.truncated = true;
    return;
  }
  packetBytes_ += packet->length;
  DviReader reader(font.vf->packetBytes(*packet), packet->length);
  DviRegisters r;
  r.h = at.h;
  r.v = at.v;
  DviStack stack;
  PacketActions actions(*this, font, depth);
  runDviCommands(reader, r, stack, actions);
}

void Walker::rule(const DviRegisters& r, int height, int width) {
  if (height > 0 && width > 0 && roomForMark()) {
    out_.rules.push_back({r.h, r.v, width, height, colors_.current(), out_.pages - 1});
  }
}

void Walker::boundsSpecial(const DviRegisters& r, const unsigned char* text, std::size_t length) {
  Extents extents{0, 0, 0, 0};
  if (readBoundsSpecial(text, length, extents)) {
    page_.bounds = true;
    page_.boundsH = r.h;
    page_.boundsV = r.v;
    page_.extents = extents;
    return;
  }
  colorSpecial(text, length);
}

// With every page kept, what each page found adds up.
void Walker::fold(const PageFindings& page) {
  keptFindings_.missingMetrics |= page.missingMetrics;
  keptFindings_.missingPackets |= page.missingPackets;
  keptFindings_.truncated |= page.truncated;
  if (page.bounds) {
    keptFindings_.bounds = true;
    keptFindings_.boundsH = page.boundsH;
    keptFindings_.boundsV = page.boundsV;
    keptFindings_.extents = page.extents;
  }
}

void Walker::beginPage() {
  if (inPage_) {
    finishPage();  // a page without its eop
  } else if (!limits_.labelPageOnly) {
    fold(page_);  // what came before any page
  }
  inPage_ = true;
  ++out_.pages;
  page_ = PageFindings{};
}

// Where the page's marks go: with every page kept they stay; otherwise the page replaces what
// is kept when it holds a bounds special or when nothing is kept yet, and is dropped otherwise.
void Walker::finishPage() {
  if (!inPage_) return;
  inPage_ = false;
  if (!limits_.labelPageOnly) {
    fold(page_);
    page_ = PageFindings{};
    return;
  }
  if (kept_ && !page_.bounds) {
    out_.glyphs.resize(keptGlyphs_);
    out_.rules.resize(keptRules_);
    return;
  }
  out_.glyphs.erase(out_.glyphs.begin(),
                    out_.glyphs.begin() + static_cast<std::ptrdiff_t>(keptGlyphs_));
  out_.rules.erase(out_.rules.begin(), out_.rules.begin() + static_cast<std::ptrdiff_t>(keptRules_));
  kept_ = true;
  keptGlyphs_ = out_.glyphs.size();
  keptRules_ = out_.rules.size();
  keptFindings_ = page_;
  out_.keptPage = out_.pages - 1;
}

void Walker::run(const unsigned char* data, std::size_t length) {
  if (data != nullptr && length != 0) {
    DviReader reader(data, length);
    DviRegisters r;
    DviStack stack;
    PageActions actions(*this);
    runDviCommands(reader, r, stack, actions);
  }
  finishPage();
  // Marks outside every page count as well when every page is kept.
  if (!limits_.labelPageOnly) fold(page_);
  out_.missingMetrics = keptFindings_.missingMetrics;
  out_.missingPackets = keptFindings_.missingPackets;
  out_.truncated = limitReached_ || keptFindings_.truncated;
  out_.boundsFound = keptFindings_.bounds;
  out_.boundsH = keptFindings_.boundsH;
  out_.boundsV = keptFindings_.boundsV;
  out_.bounds = keptFindings_.extents;
}

// Metrics from a loader, nothing virtual, no outlines.
class LoaderSource : public FontSource {
 public:
  explicit LoaderSource(const TfmLoader& loader) : loader_(loader) {}
  bool metrics(const std::string& name, TfmMetrics& out) override { return loader_(name, out); }

 private:
  const TfmLoader& loader_;
};

}  // namespace

void walkGlyphs(const unsigned char* data, std::size_t length, FontSource& source,
                const WalkLimits& limits, GlyphWalk& out) {
  out = GlyphWalk{};
  Walker(source, limits, out).run(data, length);
}

void walkGlyphs(const unsigned char* data, std::size_t length, const TfmLoader& loader,
                GlyphWalk& out) {
  LoaderSource source(loader);
  walkGlyphs(data, length, source, WalkLimits{}, out);
}

}  // namespace dvi
}  // namespace zorlatex
