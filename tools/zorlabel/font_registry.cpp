/*
 * Turns a font description (family, weight, angle) into a ResolvedFont that holds an open FreeType
 * face, a chosen charmap and design-unit metrics. resolve first checks its success and failure
 * caches. It then sends names known to findSpecialFont to resolveSpecial, which looks for a fixed
 * file in specialFontDirectories, and every other name to resolveFamily, which asks fontconfig.
 * Both paths open files through openFace, so a face opened once is reused, and both end in finish,
 * which fills the metrics. Glyph lookups go through glyph and loadGlyph, which fill per-font pages
 * lazily, and placeGlyphs lays out a run from those cached advances.
 */
#include "font_registry.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sys/stat.h>

#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

namespace zorlabel {

namespace {

constexpr int kWeightBold = 3;  // TexFontWeightBold

// True only when stat succeeds and the path is a regular file, so missing paths and directories
// are both rejected.
bool isRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Family names compare as fontconfig compares them: without regard to case or blanks.
std::string foldFamily(const std::string& name) {
  // Only the space character is dropped: "Nimbus Sans" and "nimbussans" fold alike.
  std::string out;
  for (char c : name) {
    if (c == ' ') continue;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Names that fontconfig answers with a configured choice rather than a family of that name.
bool isGenericFamily(const std::string& folded) {
  // Matched against folded names, so "Sans-Serif" is generic, but "sans serif" folds to
  // "sansserif" and is not.
  static const char* const generic[] = {"serif", "sans-serif", "sans", "monospace", "mono",
                                        "cursive", "fantasy", "system-ui", "emoji", "math"};
  for (const char* name : generic) {
    if (folded == name) return true;
  }
  return false;
}

// Lets Pattern own a pattern from FcPatternCreate or FcFontMatch and destroy it exactly once,
// including on early returns.
struct PatternDeleter {
  void operator()(FcPattern* p) const {
    if (p) FcPatternDestroy(p);
  }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// A null family leaves FC_FAMILY unset, which gives fontconfig's answer for no name at all. Weight
// 3 asks for bold and every other weight for regular; angle 1 asks for italic, 2 for oblique and
// anything else for roman. Only scalable fonts are asked for, and null comes back when
// substitution fails or nothing matches.
Pattern matchPattern(const std::string* family, int weight, int angle) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return nullptr;
  if (family) {
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family->c_str()));
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                      weight == kWeightBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT,
                      angle == 1   ? FC_SLANT_ITALIC
                      : angle == 2 ? FC_SLANT_OBLIQUE
                                   : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // Configured substitutions and defaults must be applied before FcFontMatch, or aliases would not
  // be followed.
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return nullptr;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (result != FcResultMatch) return nullptr;
  return match;
}

// Returns the n-th value, so a caller can walk every family name of a match; it is empty when that
// value is absent.
std::string patternString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// A missing or non-integer value yields the fallback.
int patternInt(FcPattern* pattern, const char* object, int fallback) {
  int value = fallback;
  if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch) return fallback;
  return value;
}

// The encoding the font's own positions are reached through: a Type 1 font's built-in vector,
// or the symbol cmap of a TrueType symbol font.
FT_CharMap builtInCharmap(FT_Face face) {
  // The list order sets the preference: a face with both an Adobe custom and an Apple Roman
  // charmap gets the custom one. Null comes back when none of the six is present.
  static const FT_Encoding preferred[] = {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_EXPERT,
                                          FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_MS_SYMBOL,
                                          FT_ENCODING_ADOBE_LATIN_1, FT_ENCODING_APPLE_ROMAN};
  for (FT_Encoding encoding : preferred) {
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
      if (face->charmaps[i]->encoding == encoding) return face->charmaps[i];
    }
  }
  return nullptr;
}

// A face without a Unicode charmap falls back to its built-in encoding, which resolveFamily then
// reads by position.
FT_CharMap unicodeCharmap(FT_Face face) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE) return face->charmaps[i];
  }
  return builtInCharmap(face);
}

// Fontconfig keeps its configuration in the process until FcFini; the last registry to go
// releases it, so that a process using the tool's code ends with nothing left over.
int fontconfigUsers = 0;

}  // namespace

// A FreeType failure leaves library_ null, which ok() reports and openFace refuses; fontconfig is
// still counted, so the destructor's decrement stays balanced.
FontRegistry::FontRegistry() {
  if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  if (fontconfigUsers++ == 0) FcInit();
}

// Fonts are cleared first because they only point at faces, and each face is freed before the
// library that made it. FcFini runs only when the last registry goes.
FontRegistry::~FontRegistry() {
  fonts_.clear();
  for (auto& entry : faces_) FT_Done_Face(entry.second);
  if (library_) FT_Done_FreeType(library_);
  if (--fontconfigUsers == 0) FcFini();
}

// The key includes the face index, so two faces of one collection file are separate entries.
// filesOpened_ counts every attempt, including failed ones. A face that is not scalable or has
// zero units per em is closed and not cached, since the metrics and placeGlyphs divide by units
// per em.
FT_Face FontRegistry::openFace(const std::string& file, int index, std::string& error) {
  auto key = std::make_pair(file, index);
  auto found = faces_.find(key);
  if (found != faces_.end()) return found->second;
  if (!library_) {
    error = "FreeType could not be initialised";
    return nullptr;
  }
  FT_Face face = nullptr;
  ++filesOpened_;
  if (FT_New_Face(library_, file.c_str(), index, &face) != 0) {
    error = "cannot open font file " + file;
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    error = "font file " + file + " is not a scalable font";
    return nullptr;
  }
  faces_.emplace(key, face);
  return face;
}

// Normalising before building the key makes weight 0 and weight 2 share one entry, as do angle 3
// and angle 0. A failure is cached with its message, so later calls for it return the same error
// without searching again. lookups_ counts only the calls that reach a resolver.
ResolvedFont* FontRegistry::resolve(const std::string& family, int weight, int angle,
                                    std::string& error) {
  // Values other than bold and the two slanted angles select the plain style.
  weight = weight == kWeightBold ? kWeightBold : 1;
  angle = (angle == 1 || angle == 2) ? angle : 0;
  auto key = std::make_tuple(family, weight, angle);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second.get();
  auto failed = failures_.find(key);
  if (failed != failures_.end()) {
    error = failed->second;
    return nullptr;
  }
  ++lookups_;
  ResolvedFont* font = nullptr;
  if (const SpecialFont* special = findSpecialFont(family)) {
    font = resolveSpecial(*special, weight, angle, error);
  } else {
    font = resolveFamily(family, weight, angle, error);
  }
  if (!font) failures_.emplace(key, error);
  return font;
}

ResolvedFont* FontRegistry::resolveSpecial(const SpecialFont& special, int weight, int angle,
                                           std::string& error) {
  std::string path;
  // The first directory holding the file wins, so the order of specialFontDirectories sets the
  // priority.
  for (const std::string& dir : specialFontDirectories()) {
    std::string candidate = dir + "/" + special.file;
    if (isRegularFile(candidate)) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    error = std::string("font \"") + special.name + "\" needs " + special.file +
            " (Debian package " + special.package + ")";
    return nullptr;
  }
  FT_Face face = openFace(path, 0, error);
  if (!face) return nullptr;
  auto font = std::make_unique<ResolvedFont>();
  font->face = face;
  font->file = path;
  font->family = special.name;
  font->encoding = special.encoding;
  // The charmap is always the built-in one, whatever special.encoding says; loadGlyph turns codes
  // into positions for the shifted layout.
  font->charmap = builtInCharmap(face);
  if (!font->charmap) {
    error = "font file " + path + " has no built-in encoding";
    return nullptr;
  }
  // Bold or oblique is synthesised only when the face's style flags lack it, so a face flagged
  // italic satisfies both slanted angles.
  font->synthesizeBold = weight == kWeightBold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  font->synthesizeOblique = angle != 0 && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  if (!finish(*font, error)) return nullptr;
  ResolvedFont* result = font.get();
  fonts_.emplace(std::make_tuple(std::string(special.name), weight, angle), std::move(font));
  return result;
}

ResolvedFont* FontRegistry::resolveFamily(const std::string& family, int weight, int angle,
                                          std::string& error) {
  Pattern match = matchPattern(&family, weight, angle);
  if (!match) {
    error = "font \"" + family + "\" not found (fontconfig has no match)";
    return nullptr;
  }
  const std::string file = patternString(match.get(), FC_FILE);
  const std::string folded = foldFamily(family);
  bool named = isGenericFamily(folded);
  // A match may list several family names; the loop stops at the first that folds to the request
  // or at the first empty one. Generic names skip the loop, since they never name a family.
  for (int n = 0; !named; ++n) {
    std::string candidate = patternString(match.get(), FC_FAMILY, n);
    if (candidate.empty()) break;
    named = foldFamily(candidate) == folded;
  }
  if (!named) {
    // Fontconfig always answers; an answer that is just its default for any unknown name
    // means the family is not installed, while a configured alias (Helvetica -> Nimbus Sans)
    // leads somewhere else.
    Pattern fallback = matchPattern(nullptr, weight, angle);
    // Example: "NoSuchFont" is answered with fontconfig's default file, say D. The family-less
    // query also gives D, so the request is refused. An alias leads to a file other than D and is
    // accepted. A failed fallback query also refuses the request.
    if (!fallback || patternString(fallback.get(), FC_FILE) == file) {
      error = "font \"" + family + "\" not found (fontconfig would substitute \"" +
              patternString(match.get(), FC_FAMILY) + "\")";
      return nullptr;
    }
  }
  if (file.empty()) {
    error = "font \"" + family + "\" has no file";
    return nullptr;
  }
  // FC_INDEX picks the face inside a collection file, 0 when the match does not give one.
  FT_Face face = openFace(file, patternInt(match.get(), FC_INDEX, 0), error);
  if (!face) return nullptr;
  auto font = std::make_unique<ResolvedFont>();
  font->face = face;
  font->file = file;
  font->family = patternString(match.get(), FC_FAMILY);
  font->charmap = unicodeCharmap(face);
  // A font reached through a non-Unicode charmap is read by position. A null charmap leaves
  // Unicode here, and finish then rejects the font.
  bool symbolOnly = font->charmap && font->charmap->encoding != FT_ENCODING_UNICODE;
  font->encoding = symbolOnly ? GlyphEncoding::BuiltIn : GlyphEncoding::Unicode;
  // Bold is synthesised when the matched face is lighter than demibold, which includes a match
  // with no weight. Oblique is synthesised when the match is roman or states no slant.
  font->synthesizeBold = weight == kWeightBold &&
                         patternInt(match.get(), FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD;
  font->synthesizeOblique =
      angle != 0 && patternInt(match.get(), FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN;
  if (!finish(*font, error)) return nullptr;
  ResolvedFont* result = font.get();
  fonts_.emplace(std::make_tuple(family, weight, angle), std::move(font));
  return result;
}

// FreeType gives the descender as negative, so it is negated. When both values are non-positive,
// the bounding box is used instead; both are clamped at zero. Example: ascender 800, descender
// -200 and height 900 give ascent 800, descent 200 and line spacing 1000.
bool FontRegistry::finish(ResolvedFont& font, std::string& error) {
  FT_Face face = font.face;
  if (!font.charmap) {
    error = "font file " + font.file + " has no usable character map";
    return false;
  }
  font.unitsPerEm = face->units_per_EM;
  double ascent = face->ascender;
  double descent = -static_cast<double>(face->descender);
  if (ascent <= 0 && descent <= 0) {
    ascent = face->bbox.yMax;
    descent = -static_cast<double>(face->bbox.yMin);
  }
  font.ascent = std::max(0.0, ascent);
  font.descent = std::max(0.0, descent);
  font.lineSpacing = std::max<double>(face->height, font.ascent + font.descent);

  // The interpreter takes height - descent as the cap line, so the cap height is what the
  // metrics answer with; fonts that do not state it are measured on their 'H'.
  font.capHeight = 0;
  // The OS/2 table carries sCapHeight only from version 2 on.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->version >= 2 && os2->sCapHeight > 0) font.capHeight = os2->sCapHeight;
  }
  // 'H' is measured only through a Unicode charmap. FT_LOAD_NO_SCALE keeps the bearing in design
  // units like the other metrics, and the lookup also fills the glyph cache.
  if (font.capHeight <= 0 && font.encoding == GlyphEncoding::Unicode) {
    const ResolvedFont::Glyph& h = glyph(font, U'H');
    if (h.index != 0 && FT_Load_Glyph(face, h.index, FT_LOAD_NO_SCALE) == 0) {
      font.capHeight = static_cast<double>(face->glyph->metrics.horiBearingY);
    }
  }
  // A stated cap height of 900 with ascent 800 becomes 800, and a font with no usable cap height
  // uses its ascent.
  if (font.capHeight <= 0 || font.capHeight > font.ascent) font.capHeight = font.ascent;
  return true;
}

// Reached on a cache miss. Codes above 0x10FFFF share the static kMissing entry without making a
// page. Other codes grow the page vector just far enough: 0x41 lands on page 0, slot 65, and
// 0x1F600 on page 502, slot 0. Missing characters are cached too, with index 0, so each code is
// looked up once.
const ResolvedFont::Glyph& FontRegistry::loadGlyph(ResolvedFont& font, char32_t code) {
  static const ResolvedFont::Glyph kMissing{0, 0};
  // Beyond Unicode there is nothing to find, and no page is made for it.
  if (code > 0x10FFFF) return kMissing;
  const std::size_t page = code / ResolvedFont::kPageCodes;
  const std::size_t slot = code % ResolvedFont::kPageCodes;
  if (page >= font.glyphPages.size()) font.glyphPages.resize(page + 1);
  if (!font.glyphPages[page]) font.glyphPages[page] = std::make_unique<ResolvedFont::GlyphPage>();
  ResolvedFont::GlyphPage& entries = *font.glyphPages[page];
  FT_Face face = font.face;
  // The face is shared by fonts that read it through different charmaps.
  FT_Set_Charmap(face, font.charmap);
  FT_UInt index = 0;
  switch (font.encoding) {
    case GlyphEncoding::Unicode:
      index = FT_Get_Char_Index(face, code);
      break;
    case GlyphEncoding::BuiltIn:
      index = FT_Get_Char_Index(face, code);
      // Symbol cmaps of TrueType fonts may sit in the private-use page.
      if (index == 0 && font.charmap->encoding == FT_ENCODING_MS_SYMBOL && code < 0x100) {
        index = FT_Get_Char_Index(face, 0xF000 + code);
      }
      break;
    case GlyphEncoding::BuiltInShifted: {
      // A negative position leaves index 0, the missing glyph.
      int position = shiftedPosition(code);
      if (position >= 0) index = FT_Get_Char_Index(face, static_cast<FT_ULong>(position));
      break;
    }
  }
  FT_Fixed advance = 0;
  // A missing character gets the missing glyph's advance, and a failed query records 0. Both are
  // in design units.
  if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
  entries.glyph[slot] = ResolvedFont::Glyph{index, advance};
  entries.known[slot] = true;
  return entries.glyph[slot];
}

std::vector<PlacedGlyph> FontRegistry::placeGlyphs(ResolvedFont& font,
                                                   const std::vector<char32_t>& codes,
                                                   double pixelSize, double* totalAdvance) {
  std::vector<PlacedGlyph> placed;
  placed.reserve(codes.size());
  // Example: at pixelSize 20 and 1000 units per em, an advance of 500 moves the pen 10 pixels.
  // Positions are not rounded.
  const double scale = pixelSize / font.unitsPerEm;
  double x = 0;
  for (char32_t code : codes) {
    const ResolvedFont::Glyph& g = glyph(font, code);
    placed.push_back(PlacedGlyph{g.index, x});
    x += static_cast<double>(g.advance) * scale;
  }
  // The pen position after the last glyph, which is 0 for an empty run.
  if (totalAdvance) *totalAdvance = x;
  return placed;
}

}  // namespace zorlabel
