/*
 * Replays the markup fixture line by line: each case line splits into four tab-separated fields,
 * the text, the options, the expected extent and the expected package. The text is decoded from
 * UTF-8 and the fixture's marks into code-point strings, and the options into a CaseOptions.
 * layOut then runs the zortex parser once per requested instance (char with std::string, char16_t
 * with std::u16string), measuring with FixtureMetrics, FixtureStrUtil and a silent warner. It
 * prints extent and package in the fixture's notation, and the replay compares that text with the
 * expected fields, collecting mismatches and unreadable lines in a FixtureReport.
 */
#include "markup_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <zortex/zortex.h>

namespace zorlabel {

namespace {

// The fixture's metrics: widths per character (`width`, or `w:C=N` for C), and vertical metrics
// from the nominal height m = trunc(size * scale): ascent 0.8m, descent 0.2m, cap height 0.7m,
// line spacing 1.2m, each truncated.
template <class CharT, class String>
class FixtureMetrics : public zortex::AbstractFontMetricsTemplate<CharT, String> {
 public:
  // Multiplies the point size into the nominal height, and is also what getPointScale reports.
  double scale = 1.0;
  // Width of every code unit that has no entry in widths.
  int defaultWidth = 10;
  // Keyed by the code unit read as unsigned, so a narrow byte with its high bit set looks up 128
  // to 255, never a negative key.
  std::map<unsigned, int> widths;
  bool tight = false;

  // Only the point size is kept; every vertical metric recomputes the nominal height from it on
  // each call.
  void setFont(zortex::FontInfoTemplate<CharT, String>* font) override { size_ = font->getPointSize(); }
  double getPointScale() override { return scale; }
  // Two separately truncated terms, so the height can fall short of ascent plus descent: size 10,
  // scale 1.5 gives m = 15, descent 30/10 = 3, 105/10 = 10, height 13, while the ascent is 120/10
  // = 12 and the line spacing 180/10 = 18.
  int getHeight() override { return nominal() * 2 / 10 + nominal() * 7 / 10; }
  int getDescent() override { return nominal() * 2 / 10; }
  int getAscent() override { return nominal() * 8 / 10; }
  int getLineSpacing() override { return nominal() * 12 / 10; }
  // Sums the per-unit widths in a long long and narrows once at the end; an empty string measures
  // 0.
  int getStringWidth(const String& text) override {
    long long sum = 0;
    for (CharT c : text) {
      // Going through the unsigned type of CharT keeps a char such as 0xE9 at 233 instead of
      // sign-extending it.
      const auto unit = static_cast<unsigned>(static_cast<std::make_unsigned_t<CharT>>(c));
      const auto it = widths.find(unit);
      sum += it == widths.end() ? defaultWidth : it->second;
    }
    return static_cast<int>(sum);
  }
  bool useTightLineSpacing() const override { return tight; }

 private:
  // std::trunc rounds toward zero, so size 10.9 at scale 1 gives m = 10.
  int nominal() const { return static_cast<int>(std::trunc(size_ * scale)); }
  double size_ = 0.0;
};

template <class CharT, class String>
class FixtureStrUtil : public zortex::TexStrUtilTemplate<CharT, String> {
 public:
  const CharT* prepareString(const CharT* line) override { return line; }
  // Scans up to the terminating zero, so asking for 0 itself always returns null.
  CharT* findChar(const CharT* text, int ch) override {
    for (const CharT* p = text; *p != 0; ++p) {
      if (static_cast<int>(*p) == ch) return const_cast<CharT*>(p);
    }
    return nullptr;
  }
  // Only these four ASCII characters count as space; no locale is consulted.
  int isSpace(int ch) override { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
};

// Discards every warning, so a replay's result depends on the layout alone.
template <class CharT>
class QuietWarner : public zortex::WarnerTemplate<CharT> {
 public:
  void warn(const char*) override {}
  void warnWithText(const char*, const CharT*) override {}
  void warnWithReasonAndText(const char*, const char*, const CharT*) override {}
};

// decodeText skips these marks by their byte lengths, 2 for the break and 3 for each of the
// others, so a different mark needs those steps changed with it.
const char kStringBreak[] = "\xC2\xB6";      // ¶ between the strings of a label
const char kLineFeed[] = "\xE2\x8F\x8E";     // ⏎ a line feed inside a string
const char kNullString[] = "\xE2\x88\x85";   // ∅ a whole string: a null pointer
const char kCodeOpen[] = "\xE2\x9F\xA8";     // ⟨hex⟩ any other code
const char kCodeClose[] = "\xE2\x9F\xA9";

bool startsWith(const std::string& s, std::size_t at, const char* piece) {
  return s.compare(at, std::char_traits<char>::length(piece), piece) == 0;
}

// UTF-8 to code points, with the fixture's marks for line feeds and other codes.
bool decodeText(const std::string& text, std::vector<std::u32string>& strings, std::vector<bool>& nulls,
                std::string& error) {
  // Starts with one empty string and opens another at each break: n breaks give n + 1 strings, and
  // empty text still gives one empty string. raw keeps each string's source bytes so the null mark
  // can be recognised afterwards.
  strings.assign(1, std::u32string());
  std::vector<std::string> raw(1);
  for (std::size_t i = 0; i < text.size();) {
    if (startsWith(text, i, kStringBreak)) {
      strings.emplace_back();
      raw.emplace_back();
      i += 2;
      continue;
    }
    std::size_t start = i;
    char32_t code;
    if (startsWith(text, i, kLineFeed)) {
      code = U'\n';
      i += 3;
    } else if (startsWith(text, i, kCodeOpen)) {
      // The hex between the marks goes through strtoul base 16: ⟨A⟩ gives code 0x0A, and empty or
      // non-hex digits give 0.
      const std::size_t close = text.find(kCodeClose, i + 3);
      if (close == std::string::npos) {
        error = "unterminated code mark";
        return false;
      }
      code = static_cast<char32_t>(std::strtoul(text.substr(i + 3, close - i - 3).c_str(), nullptr, 16));
      i = close + 3;
    } else {
      const unsigned char lead = static_cast<unsigned char>(text[i]);
      // The byte count comes from the lead byte alone: below 0x80 one, below 0xE0 two, below 0xF0
      // three, else four; the following bytes contribute their low six bits whatever their high
      // bits are.
      const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (i + length > text.size()) {
        error = "broken UTF-8";
        return false;
      }
      // The mask 0x7F >> length keeps 5, 4 or 3 payload bits: é, bytes C3 A9, gives (0x03 << 6) |
      // 0x29 = 0xE9.
      code = length == 1 ? lead : lead & (0x7F >> length);
      for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      i += length;
    }
    strings.back().push_back(code);
    raw.back().append(text, start, i - start);
  }
  nulls.clear();
  // A string counts as null only when its source is exactly the ∅ mark; its decoded character
  // stays in strings and layOut drops it there.
  for (const std::string& r : raw) nulls.push_back(r == kNullString);
  return true;
}

// Writes one, two or three bytes; its callers pass code units of char or char16_t, which stay
// below 0x10000.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// A run's text in the fixture's notation.
template <class CharT>
std::string encodeText(const CharT* text) {
  std::string out;
  // A null pointer encodes as an empty string. Line feeds become ⏎, and controls, DEL and
  // surrogate units become ⟨hex⟩ in upper case (a tab is ⟨9⟩); a narrow byte such as 0xE9 is
  // written as the code point U+00E9, not as the raw byte.
  for (const CharT* p = text; p != nullptr && *p != 0; ++p) {
    const auto code = static_cast<char32_t>(static_cast<std::make_unsigned_t<CharT>>(*p));
    if (code == U'\n') {
      out += kLineFeed;
    } else if (code < 0x20 || code == 0x7F || (code >= 0xD800 && code < 0xE000)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(code));
      out += kCodeOpen;
      out += buffer;
      out += kCodeClose;
    } else {
      appendUtf8(out, code);
    }
  }
  return out;
}

// %g keeps six significant digits and drops trailing zeros: 0.5 prints 0.5, 12.0 prints 12.
std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The case's options field starts from these values; both instances run unless the field names one
// of them.
struct CaseOptions {
  bool narrow = true;
  bool wide = true;
  bool tex = false;
  bool interpret = true;
  bool tight = false;
  int horz = zortex::TexHorzAlignLeft;
  int vert = zortex::TexVertAlignBaseline;
  double angle = 0.0;
  double anchorX = 0.0;
  double anchorY = 0.0;
  int hint = 1;
  double scale = 1.0;
  int width = 10;
  std::map<unsigned, int> widths;
  std::string font = "Helvetica";
  double size = 10.0;
  int weight = zortex::TexFontWeightNormal;
  int fontAngle = zortex::TexFontAngleNormal;
};

// A listed name gives its index, which layOut casts to the zortex enum, so the name order stands
// for the enum order; anything else goes through atoi, so an unknown word gives 0.
int alignment(const std::string& value, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    if (value == names[i]) return i;
  }
  return std::atoi(value.c_str());
}

bool parseOptions(const std::string& field, CaseOptions& o, std::string& error) {
  static const char* const kHorz[] = {"left", "center", "right"};
  static const char* const kVert[] = {"top", "cap", "middle", "baseline", "bottom"};
  std::istringstream words(field);
  std::string word;
  bool onlyNarrow = false;
  bool onlyWide = false;
  // Words are separated by whitespace and split at their first '='; a lone "-" stands for a field
  // with no options.
  while (words >> word) {
    const std::size_t eq = word.find('=');
    const std::string key = word.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    if (word == "-") continue;
    if (word == "narrow") { onlyNarrow = true; continue; }
    if (word == "wide") { onlyWide = true; continue; }
    if (word == "tex") { o.tex = true; continue; }
    if (word == "literal") { o.interpret = false; continue; }
    if (word == "tight") { o.tight = true; continue; }
    if (word == "bold") { o.weight = zortex::TexFontWeightBold; continue; }
    if (word == "italic") { o.fontAngle = zortex::TexFontAngleItalic; continue; }
    if (key == "h") { o.horz = alignment(value, kHorz, 3); continue; }
    if (key == "v") { o.vert = alignment(value, kVert, 5); continue; }
    if (key == "angle") { o.angle = std::atof(value.c_str()); continue; }
    if (key == "anchor") {
      if (std::sscanf(value.c_str(), "%lf,%lf", &o.anchorX, &o.anchorY) != 2) break;
      continue;
    }
    if (key == "hint") { o.hint = std::atoi(value.c_str()); continue; }
    if (key == "scale") { o.scale = std::atof(value.c_str()); continue; }
    if (key == "width") { o.width = std::atoi(value.c_str()); continue; }
    if (key == "size") { o.size = std::atof(value.c_str()); continue; }
    // A word cannot hold a space, so underscores stand for spaces; layOut writes package fonts
    // back the same way.
    if (key == "font") {
      o.font = value;
      for (char& c : o.font) {
        if (c == '_') c = ' ';
      }
      continue;
    }
    // The character after "w:" uses the text notation, so "w:⟨9⟩=4" sets the tab's width; anything
    // but exactly one character, a ¶ included, is an error.
    if (key.size() > 2 && key.compare(0, 2, "w:") == 0) {
      std::vector<std::u32string> codes;
      std::vector<bool> nulls;
      if (!decodeText(key.substr(2), codes, nulls, error) || codes.size() != 1 || codes[0].size() != 1) {
        error = "w: takes one character";
        return false;
      }
      o.widths[static_cast<unsigned>(codes[0][0])] = std::atoi(value.c_str());
      continue;
    }
    error = "unknown option " + word;
    return false;
  }
  // Applied after the loop so the words' order does not matter; naming both narrow and wide turns
  // both runs off, and the case is counted with no runs.
  if (onlyNarrow) o.wide = false;
  if (onlyWide) o.narrow = false;
  return true;
}

// The extent and package fields of one case as this instance lays it out now.
template <class CharT, class String>
bool layOut(const std::vector<std::u32string>& text, const std::vector<bool>& nulls,
            const CaseOptions& o, std::string& fields, std::string& error) {
  // Converts each string to CharT units, keeping an empty entry for null strings so the indices
  // stay aligned; a code above 255 narrow or 65535 wide rejects the case, so é fits both instances
  // while α fits only the wide one.
  std::vector<String> storage;
  for (std::size_t i = 0; i < text.size(); ++i) {
    String line;
    for (char32_t code : nulls[i] ? std::u32string() : text[i]) {
      if (code > static_cast<char32_t>(std::numeric_limits<std::make_unsigned_t<CharT>>::max())) {
        error = "a character beyond this instance's units";
        return false;
      }
      line.push_back(static_cast<CharT>(code));
    }
    storage.push_back(line);
  }
  std::vector<CharT*> lines;
  for (std::size_t i = 0; i < storage.size(); ++i) {
    // storage no longer changes after this, so the pointers stay valid; each basic_string keeps a
    // terminating zero, and an empty one yields a pointer to it.
    lines.push_back(nulls[i] ? nullptr : &storage[i][0]);
  }

  FixtureMetrics<CharT, String> metrics;
  metrics.scale = o.scale;
  metrics.defaultWidth = o.width;
  metrics.widths = o.widths;
  metrics.tight = o.tight;
  FixtureStrUtil<CharT, String> strUtil;
  QuietWarner<CharT> warner;
  zortex::ZorTexParserTemplate<CharT, String> parser(&strUtil, &warner, o.tex);
  parser.SetHintMultiplier(o.hint);
  zortex::FontInfoTemplate<CharT, String> font;
  const String baseName(o.font.begin(), o.font.end());
  font.setName(baseName);
  font.setSize(o.size);
  font.setWeight(static_cast<zortex::TexFontWeightType>(o.weight));
  font.setAngle(static_cast<zortex::TexFontAngleType>(o.fontAngle));
  const auto horz = static_cast<zortex::TexTextHorzAlign>(o.horz);
  const auto vert = static_cast<zortex::TexTextVertAlign>(o.vert);
  const int count = static_cast<int>(lines.size());

  bool failed = false;
  zortex::TexRect rect{0, 0, 0, 0};
  // The extent field is top, left, bottom and right, followed by " failed" when the parser reports
  // that it could not interpret the markup.
  parser.GetZorTexExtent(&metrics, lines.data(), count, o.interpret, &font, horz, vert, &failed,
                         o.angle, &rect);
  fields = std::to_string(rect.top) + " " + std::to_string(rect.left) + " " +
           std::to_string(rect.bottom) + " " + std::to_string(rect.right);
  if (failed) fields += " failed";
  fields += "\t";

  failed = false;
  zortex::TexReal_point3 anchor{o.anchorX, o.anchorY, 0.0};
  zortex::TexPackageTemplate<CharT, String>* package = nullptr;
  parser.CreateZorTexPackageForDrawing(lines.data(), count, o.interpret, &metrics, &font, horz,
                                       vert, &failed, o.angle, &anchor, &package);
  std::string items;
  // The package is a list linked through next. Each run prints as "text"@x,y, followed by the font
  // name, size, weight and angle only where they differ from the case's starting font, its colour
  // when it has one, and /ref when it does not own its text.
  for (auto* item = package; item != nullptr; item = item->next) {
    if (!items.empty()) items += " ";
    items += "\"" + encodeText(item->text) + "\"@" + std::to_string(item->x) + "," +
             std::to_string(item->y);
    const String name = item->fontInfo->getName();
    if (name != baseName) {
      std::string utf8;
      // The font name is turned back into UTF-8 with spaces as underscores, matching the font=
      // notation of the options field.
      for (CharT c : name) appendUtf8(utf8, static_cast<char32_t>(static_cast<std::make_unsigned_t<CharT>>(c)));
      for (char& c : utf8) {
        if (c == ' ') c = '_';
      }
      items += "/F=" + utf8;
    }
    if (item->fontInfo->getPointSize() != o.size) items += "/s=" + number(item->fontInfo->getPointSize());
    if (item->fontInfo->getWeight() != o.weight) items += "/w=" + std::to_string(item->fontInfo->getWeight());
    if (item->fontInfo->getAngle() != o.fontAngle) items += "/a=" + std::to_string(item->fontInfo->getAngle());
    if (item->hasColor) {
      items += "/c=" + number(item->red) + "," + number(item->green) + "," + number(item->blue);
    }
    if (!item->ownsText) items += "/ref";
  }
  // The package is read completely before the parser that created it destroys it.
  parser.DestroyZorTexPackage(package);
  fields += items.empty() ? "-" : items;
  return true;
}

// Keeps empty fields: "a<tab><tab>b" gives "a", "" and "b". Once no tab is left, the npos length
// takes the rest of the line.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

FixtureReport replayMarkupFixture(std::istream& in) {
  FixtureReport report;
  std::string line;
  int number = 0;
  // Every physical line is counted, comments and blanks included, so the reported numbers match
  // the file's lines.
  while (std::getline(in, line)) {
    ++number;
    // Drops the carriage return of CRLF files before the line is checked or split.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = splitTabs(line);
    std::string error;
    CaseOptions options;
    std::vector<std::u32string> text;
    std::vector<bool> nulls;
    // The chain stops at the first failure, options before text; a line that fails is reported
    // with its number and not counted as a case.
    if (fields.size() != 4) {
      error = "a case has four fields separated by tabs";
    } else if (!parseOptions(fields[1], options, error)) {
    } else if (!decodeText(fields[0], text, nulls, error)) {
    }
    if (!error.empty()) {
      report.errors.push_back("line " + std::to_string(number) + ": " + error);
      continue;
    }
    ++report.cases;
    // Rebuilt with a tab to match the shape of what layOut returns, so the comparison is a plain
    // string equality.
    const std::string expected = fields[2] + "\t" + fields[3];
    // Pass 0 is the narrow char instance and pass 1 the wide char16_t one, each skipped when the
    // options turned it off.
    for (int wide = 0; wide < 2; ++wide) {
      if (wide == 0 ? !options.narrow : !options.wide) continue;
      ++report.runs;
      std::string actual;
      const bool ok = wide == 0 ? layOut<char, std::string>(text, nulls, options, actual, error)
                                : layOut<char16_t, std::u16string>(text, nulls, options, actual, error);
      if (!ok) {
        report.errors.push_back("line " + std::to_string(number) + ": " + error);
        continue;
      }
      if (actual != expected) {
        report.mismatches.push_back({number, wide == 0 ? "narrow" : "wide", expected, actual});
      }
    }
  }
  return report;
}

}  // namespace zorlabel
