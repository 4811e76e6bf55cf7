// The markup interpreter against a frozen copy of the one it replaced (tests/tex/legacy): both
// read the same labels with the same collaborators, and everything a host can see is compared
// byte for byte: return values, warnings, the `failed` flag, extents, rotated corners, every
// package item, and every font and string handed to the metrics object. The labels are the
// markup fuzz corpus, every string literal of the markup tests, the markup fixture, and
// variations of them all, through both instances. ZOR_MARKUP_CORPUS=DIR adds a fuzzing run's
// corpus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_collaborators.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/markup_driver.h"
#include "platform/host_utils.h"
#include "tex/legacy/legacy_parser.h"
#include "zortex/zortex.h"

namespace {

using zorfuzz::Knobs;

// Appends values as their bytes.
class Transcript {
 public:
  // Copies the object's bytes, so transcripts agree only where values are bitwise equal: 0.0 and
  // -0.0, or two NaNs with different payloads, count as different.
  template <class T>
  void raw(const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    text_.append(bytes, sizeof(T));
  }
  // Tags mark each record's kind, so equal bytes reached through different calls, such as a width
  // query and a warning, do not compare equal.
  void tag(const char* name) { text_.append(name).push_back(':'); }
  template <class CharT>
  void units(const CharT* text) {
    // A null pointer is recorded as a tag alone, which keeps it distinct from an empty string,
    // whose length of zero is recorded.
    if (text == nullptr) {
      tag("null");
      return;
    }
    // Counts code units up to the terminator by hand, which works for both char and char16_t. The
    // length goes in before the units so that neighbouring strings cannot run together: "ab" then
    // "c" and "a" then "bc" give different transcripts.
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    raw(n);
    text_.append(reinterpret_cast<const char*>(text), n * sizeof(CharT));
  }
  template <class String>
  void string(const String& s) {
    // Uses the same length-then-units layout as units, but takes the length from the string, so
    // embedded zero units are kept.
    raw(s.size());
    text_.append(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(s[0]));
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Passes every width query on to the fuzz metrics unchanged, so the parsers get the same answers
// as under the fuzzers. Each font and string handed over is recorded along the way.
template <class CharT, class String>
class LoggingMetrics : public zorfuzz::FuzzMetrics<CharT, String> {
 public:
  LoggingMetrics(Knobs& knobs, Transcript& log) : zorfuzz::FuzzMetrics<CharT, String>(knobs), log_(log) {}
  // The font is recorded by value, so two parsers holding different font objects still match when
  // the fonts agree.
  void setFont(zortex::FontInfoTemplate<CharT, String>* font) override {
    log_.tag("setFont");
    log_.string(font->getName());
    log_.raw(font->getPointSize());
    log_.raw(font->getWeight());
    log_.raw(font->getAngle());
  }
  int getStringWidth(const String& text) override {
    log_.tag("width");
    log_.string(text);
    return zorfuzz::FuzzMetrics<CharT, String>::getStringWidth(text);
  }

 private:
  Transcript& log_;
};

template <class CharT>
class LoggingWarner : public zortex::WarnerTemplate<CharT> {
 public:
  explicit LoggingWarner(Transcript& log) : log_(log) {}
  void warn(const char* message) override {
    log_.tag("warn");
    log_.units(message);
  }
  void warnWithText(const char* format, const CharT* text) override {
    log_.tag("warnWithText");
    log_.units(format);
    log_.units(text);
  }
  void warnWithReasonAndText(const char* format, const char* reason, const CharT* text) override {
    log_.tag("warnWithReason");
    log_.units(format);
    log_.units(reason);
    log_.units(text);
  }

 private:
  Transcript& log_;
};

// One input through every entry point of `Parser`, decoded as the markup fuzzers decode theirs.
template <class Parser, class CharT, class String>
std::string transcribe(const std::vector<std::uint8_t>& data) {
  using Package = zortex::TexPackageTemplate<CharT, String>;
  Transcript log;
  // Text and knob bytes are split at the first NUL, matching what knobsFor builds: the label, one
  // zero byte, then the settings.
  const zorfuzz::Split split = zorfuzz::splitAtFirstNul(data.data(), data.size());
  Knobs knobs(split.knobs, split.knobSize);

  std::vector<std::basic_string<CharT>> storage;
  // Storage is filled completely before any pointer into it is taken, because a later push_back
  // could move the buffers.
  for (const auto& piece : zorfuzz::splitPieces(split.text, split.textSize, '\n')) {
    storage.push_back(zorfuzz::decodeLine<CharT>(piece));
  }
  const std::uint32_t nullLines = knobs.u32();
  std::vector<CharT*> lines;
  for (std::size_t i = 0; i < storage.size(); ++i) {
    const bool isNull = i < 32 && (nullLines & (1u << i)) != 0;
    // For an empty line, &storage[i][0] refers to the string's terminator, so the parser gets an
    // empty string rather than a null pointer.
    lines.push_back(isNull ? nullptr : &storage[i][0]);
  }
  // Byte values 7, 15, 23 and so on (one in eight) pass a count of zero over a non-empty array.
  const int count = knobs.byte() % 8 == 7 ? 0 : static_cast<int>(lines.size());

  zorfuzz::FuzzStrUtil<CharT, String> strUtil(knobs);
  LoggingWarner<CharT> warner(log);
  LoggingMetrics<CharT, String> metrics(knobs, log);
  Parser parser(&strUtil, &warner, knobs.flag());
  if (knobs.flag()) parser.SetHintMultiplier(knobs.integer());

  zortex::FontInfoTemplate<CharT, String> font;
  font.setName(zorfuzz::fontName<CharT, String>(knobs.byte()));
  font.setSize(knobs.real(12.0));
  const std::uint8_t weight = knobs.byte();
  // Bytes 0 and 1 pick the named weights. Any other byte draws an arbitrary integer, so values
  // outside the enumeration reach both parsers.
  font.setWeight(weight == 0   ? zortex::TexFontWeightNormal
                 : weight == 1 ? zortex::TexFontWeightBold
                               : static_cast<zortex::TexFontWeightType>(knobs.integer()));
  const std::uint8_t slant = knobs.byte();
  // Slant bytes 0 to 2 are cast directly, and larger ones draw an arbitrary integer, as the weight
  // does.
  font.setAngle(slant < 3 ? static_cast<zortex::TexFontAngleType>(slant)
                          : static_cast<zortex::TexFontAngleType>(knobs.integer()));
  const auto horzAlign = static_cast<zortex::TexTextHorzAlign>(knobs.integer());
  const auto vertAlign = static_cast<zortex::TexTextVertAlign>(knobs.integer());
  const bool interpret = !knobs.flag();
  const bool failedOnEntry = knobs.flag();
  const bool carryFailed = knobs.flag();
  const double angle = knobs.real(0.0);
  const double margin = knobs.real(0.0);
  zortex::TexReal_point3 anchor{knobs.real(100.0), knobs.real(50.0), 0.0};

  CharT** strings = lines.data();
  bool failed = failedOnEntry;
  // Logs the flag after each entry point. Unless carryFailed is set, it restores the entry value,
  // so each call either starts fresh or inherits what the previous call left.
  auto reset = [&] {
    log.tag("failed");
    log.raw(failed);
    if (!carryFailed) failed = failedOnEntry;
  };

  log.tag("validate");
  log.raw(parser.ValidateStrings(strings, count));

  zortex::TexRect rect{0, 0, 0, 0};
  // Extent, corners and package are taken in this order on one parser, so any state a call leaves
  // in the parser becomes part of what is compared.
  parser.GetZorTexExtent(&metrics, strings, count, interpret, &font, horzAlign, vertAlign, &failed,
                         angle, &rect);
  log.tag("extent");
  log.raw(rect);
  reset();

  double xs[4] = {0, 0, 0, 0};
  double ys[4] = {0, 0, 0, 0};
  parser.GetZorTexRotatedBoundingRectangle(&metrics, strings, count, interpret, &font, horzAlign,
                                           vertAlign, &failed, angle, margin, xs, ys);
  log.tag("corners");
  log.raw(xs);
  log.raw(ys);
  reset();

  Package* package = nullptr;
  const int result = parser.CreateZorTexPackageForDrawing(strings, count, interpret, &metrics, &font,
                                                          horzAlign, vertAlign, &failed, angle,
                                                          &anchor, &package);
  log.tag("package");
  log.raw(result);
  for (Package* item = package; item != nullptr; item = item->next) {
    log.tag("item");
    log.units(item->text);
    log.raw(item->reserved);
    log.raw(item->x);
    log.raw(item->y);
    log.string(item->fontInfo->getName());
    log.raw(item->fontInfo->getPointSize());
    log.raw(item->fontInfo->getWeight());
    log.raw(item->fontInfo->getAngle());
    log.raw(item->red);
    log.raw(item->green);
    log.raw(item->blue);
    log.raw(item->hasColor);
    log.raw(item->ownsText);
    // Text the item does not own points into the caller's lines or the string utility's copies.
    log.raw(item->ownsText ? -1L : [&]() -> long {
      // An index into lines, or -2 when no line matches, is logged instead of the address.
      // Addresses differ between the two runs, while positions do not.
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (item->text == lines[i]) return static_cast<long>(i);
      }
      return -2L;
    }());
  }
  reset();
  // The package is destroyed only after every item has been read into the transcript.
  parser.DestroyZorTexPackage(package);
  return log.text();
}

template <class CharT, class String>
void compare(const std::vector<std::uint8_t>& input, const std::string& label, int* compared) {
  // The legacy parser runs first and the new one second, each with collaborators and knobs built
  // from the same bytes. The counter goes up whether or not the transcripts match.
  const std::string before =
      transcribe<zortex_legacy::LegacyParser<CharT, String>, CharT, String>(input);
  const std::string after = transcribe<zortex::ZorTexParserTemplate<CharT, String>, CharT, String>(input);
  ++*compared;
  if (before == after) return;
  // Finds the first differing byte and prints up to 120 bytes from 40 before it. For example, a
  // difference at byte 100 shows bytes 60 to 179 of each transcript.
  std::size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
  ADD_FAILURE() << label << ": transcripts differ at byte " << at << " of " << before.size()
                << " / " << after.size() << "\n  old: "
                << ::testing::PrintToString(before.substr(at > 40 ? at - 40 : 0, 120))
                << "\n  new: " << ::testing::PrintToString(after.substr(at > 40 ? at - 40 : 0, 120));
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> files;
  // A directory that cannot be opened gives an empty list rather than an error, and InputsAreThere
  // catches that case.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // An empty suffix matches every name, which is how whole corpus directories are listed.
      if (name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        files.push_back(dir + "/" + name);
      }
    }
    closedir(d);
  }
  // readdir gives no fixed order. Sorting keeps the input order, and with it the shared random
  // stream in compareOver, the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// The string literals of a C++ source file, unescaped (adjacent literals stay separate).
std::vector<std::string> stringLiterals(const std::string& source) {
  std::vector<std::string> literals;
  for (std::size_t i = 0; i < source.size(); ++i) {
    // Line comments are skipped to their end so that quotes inside them are not taken as literals.
    if (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (source[i] == '\'') {  // a character literal
      // Steps past the quote and one character, or a backslash and the escaped character, then
      // scans to the closing quote. 'a' and '\n' land right on it, while '\x41' scans across the
      // hex digits.
      i += source[i + 1] == '\\' ? 3 : 2;
      while (i < source.size() && source[i] != '\'') ++i;
      continue;
    }
    if (source[i] != '"') continue;
    if (i > 0 && (source[i - 1] == 'R')) continue;
    std::string literal;
    for (++i; i < source.size() && source[i] != '"'; ++i) {
      if (source[i] != '\\') {
        literal.push_back(source[i]);
        continue;
      }
      const char e = source[++i];
      switch (e) {
        case 'n': literal.push_back('\n'); break;
        case 't': literal.push_back('\t'); break;
        case 'r': literal.push_back('\r'); break;
        // Only a single 0 is consumed here, so digits after it stay plain characters.
        case '0': literal.push_back('\0'); break;
        // Hex digits are consumed as long as they continue, so \x41 gives 65. The value is then
        // narrowed to a char.
        case 'x': {
          int value = 0;
          while (i + 1 < source.size() && std::isxdigit(static_cast<unsigned char>(source[i + 1]))) {
            value = value * 16 + std::stoi(std::string(1, source[++i]), nullptr, 16);
          }
          literal.push_back(static_cast<char>(value));
          break;
        }
        default: literal.push_back(e); break;
      }
    }
    // The NUL would end the text; what follows would be read as knobs.
    const std::size_t nul = literal.find('\0');
    // For example, "ab\0cd" contributes only "ab".
    if (nul != std::string::npos) literal.resize(nul);
    literals.push_back(literal);
  }
  return literals;
}

// Knob bytes for a plain label under a range of settings: each byte of `setting` picks one, and
// the rest come from the seed.
std::string knobsFor(std::mt19937& random, bool ordinary) {
  // The leading zero byte is the NUL that separates the appended knobs from the label text.
  std::string knobs(1, '\0');
  const int length = ordinary ? 24 : 16 + static_cast<int>(random() % 80);
  for (int i = 0; i < length; ++i) {
    // A value is drawn for every byte in both modes. In ordinary mode the first 13 bytes become
    // zero and the rest are reduced to 0 to 4, so a draw of 203 gives 3.
    const unsigned byte = random() % 256;
    // Ordinary settings: small knob values, no null lines, no skipped or copied lines.
    knobs.push_back(static_cast<char>(ordinary ? (i < 13 ? 0 : byte % 5) : byte));
  }
  return knobs;
}

std::vector<std::string> dictionary() {
  std::vector<std::string> pieces;
  std::istringstream in(readFile(ZOR_FUZZ_DIR "/markup.dict"));
  std::string line;
  while (std::getline(in, line)) {
    // Only lines that start with a quote are entries. Their first literal, unescaped by
    // stringLiterals, becomes one piece.
    if (line.size() < 2 || line[0] != '"') continue;
    const std::vector<std::string> literal = stringLiterals(line);
    if (!literal.empty()) pieces.push_back(literal[0]);
  }
  return pieces;
}

std::string mutate(const std::string& text, const std::vector<std::string>& pieces,
                   std::mt19937& random) {
  std::string out = text;
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    // Positions run from 0 to the current length inclusive, so insertions can append to the text.
    const std::size_t at = out.empty() ? 0 : random() % (out.size() + 1);
    // Draws 0 and 1 insert a dictionary piece, and 2 deletes one to three characters, fewer at the
    // end. Draw 3 inserts one of the nine characters in the string below.
    switch (random() % 4) {
      case 0:
      case 1:
        out.insert(at, pieces[random() % pieces.size()]);
        break;
      case 2:
        // When at equals the length, there is nothing to delete and the edit does nothing.
        if (!out.empty() && at < out.size()) out.erase(at, 1 + random() % 3);
        break;
      default:
        out.insert(at, 1, "{}^_\\\n x2"[random() % 9]);
        break;
    }
  }
  return out;
}

template <class CharT, class String>
void compareOver(const std::vector<std::string>& texts, const char* what, int* compared) {
  // The dictionary is read once and shared by every call.
  static const std::vector<std::string> pieces = dictionary();
  // A fixed seed makes the runs repeatable. The generator runs on across texts, though, so adding
  // or removing a text changes the settings and variants of every text after it.
  std::mt19937 random(20261213);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::string& text = texts[t];
    const std::string label = std::string(what) + " #" + std::to_string(t) + " " +
                              ::testing::PrintToString(text.substr(0, 60));
    // Each text gets seven comparisons: four unchanged (two with ordinary settings, two random)
    // and three variants, the first of them with ordinary settings.
    for (int round = 0; round < 4; ++round) {
      compare<CharT, String>(bytesOf(text + knobsFor(random, round < 2)), label, compared);
    }
    for (int round = 0; round < 3; ++round) {
      const std::string variant = mutate(text, pieces, random);
      compare<CharT, String>(bytesOf(variant + knobsFor(random, round == 0)), label + " varied",
                             compared);
    }
  }
}

// Byte-for-byte inputs as the fuzzers read them, and labels for the settings above.
struct Inputs {
  std::vector<std::string> corpus;  // whole fuzz inputs, knobs included
  std::vector<std::string> texts;   // label texts (lines separated by line feeds)
};

const Inputs& inputs() {
  // Built once on first use and shared by all tests.
  static const Inputs all = [] {
    Inputs in;
    std::vector<std::string> corpus = filesIn(ZOR_FUZZ_DIR "/corpus/markup", "");
    // A fuzzing run's own corpus can be compared too: ZOR_MARKUP_CORPUS=DIR.
    if (const char* extra = std::getenv("ZOR_MARKUP_CORPUS")) {
      for (const std::string& file : filesIn(extra, "")) corpus.push_back(file);
    }
    for (const std::string& file : corpus) {
      in.corpus.push_back(readFile(file));
      const std::string& data = in.corpus.back();
      // The corpus file's text part, up to its first NUL or the whole file when it has none, also
      // serves as a label under the generated settings.
      in.texts.push_back(data.substr(0, data.find('\0')));
    }
    // Every string literal of each _test.cpp source becomes a label, whatever its role in that
    // test.
    for (const std::string& file : filesIn(ZOR_TEX_TESTS_DIR, "_test.cpp")) {
      for (const std::string& literal : stringLiterals(readFile(file))) in.texts.push_back(literal);
    }
    // The fixture's labels: the first field of each case, its strings joined by line feeds.
    std::istringstream fixture(readFile(ZOR_TEST_DATA_DIR "/tex/markup_cases.tsv"));
    std::string line;
    while (std::getline(fixture, line)) {
      if (line.empty() || line[0] == '#') continue;
      // The fixture's marks between and inside strings both become line feeds here.
      std::string text = line.substr(0, line.find('\t'));
      for (const char* mark : {"\xC2\xB6", "\xE2\x8F\x8E"}) {
        // Each search starts again from the beginning. That is enough because the replacement, a
        // line feed, cannot form a mark.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
          text.replace(at, std::strlen(mark), "\n");
        }
      }
      in.texts.push_back(text);
    }
    return in;
  }();
  return all;
}

// The other tests only require that something was compared. This test keeps missing directories
// from silently shrinking the inputs.
TEST(Differential, InputsAreThere) {
  EXPECT_GE(inputs().corpus.size(), 10u);
  EXPECT_GE(inputs().texts.size(), 300u);
}

TEST(Differential, NarrowFuzzCorpus) {
  int compared = 0;
  // Each corpus input runs four times: twice with a null override, and once each under SJIS and
  // GBK.
  static const char* const kCodesets[] = {nullptr, nullptr, "SJIS", "GBK"};
  for (const std::string& data : inputs().corpus) {
    for (const char* codeset : kCodesets) {
      utOverrideCodesetForTesting(codeset);
      compare<char, std::string>(bytesOf(data), "corpus " + data.substr(0, 40), &compared);
    }
  }
  // The override is cleared so that later tests do not run under the last codeset.
  utOverrideCodesetForTesting(nullptr);
  EXPECT_GT(compared, 0);
}

TEST(Differential, WideFuzzCorpus) {
  int compared = 0;
  for (const std::string& data : inputs().corpus) {
    // The same corpus bytes are decoded into char16_t lines here.
    compare<char16_t, std::u16string>(bytesOf(data), "corpus " + data.substr(0, 40), &compared);
  }
  EXPECT_GT(compared, 0);
}

TEST(Differential, NarrowTestLabelsAndVariations) {
  int compared = 0;
  compareOver<char, std::string>(inputs().texts, "label", &compared);
  utOverrideCodesetForTesting("SJIS");
  compareOver<char, std::string>(inputs().texts, "label (SJIS)", &compared);
  utOverrideCodesetForTesting(nullptr);
  // At the 300 labels that InputsAreThere requires, each pass gives 300 times 7 = 2100
  // comparisons, so two passes give at least 4200.
  EXPECT_GT(compared, 2000);
}

TEST(Differential, WideTestLabelsAndVariations) {
  int compared = 0;
  compareOver<char16_t, std::u16string>(inputs().texts, "label", &compared);
  // One pass at 300 labels gives 2100 comparisons, just above the bound.
  EXPECT_GT(compared, 2000);
}

}  // namespace
