// Cost of the markup interpreter on the kind of labels a plot carries: validation alone, a
// measuring pass, and making and releasing a drawing package, for 8-bit and 16-bit text.
// The metrics object is deliberately cheap (fixed widths, no lookups) so that the figures are
// the interpreter's own. Reported per label and per character ("s/label", "s/char").

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tex/support/fakes.h"
#include "zortex/zortex.h"

namespace {

using namespace zortex;

template <class CharT>
using Str = std::basic_string<CharT>;

// Every answer is integer arithmetic on nominal_, with no font lookups: at size 10 the height is
// 10, the descent 2, the ascent 8, the line spacing 12, and each character is 6 wide, so "ab"
// measures 12.
template <class CharT>
class CheapMetrics : public AbstractFontMetricsTemplate<CharT, Str<CharT>> {
 public:
  void setFont(FontInfoTemplate<CharT, Str<CharT>>* font) override {
    // The point size is truncated, so 10.5 gives the same metrics as 10.
    nominal_ = static_cast<int>(font->getPointSize());
  }
  double getPointScale() override { return 1.0; }
  int getHeight() override { return nominal_; }
  int getDescent() override { return nominal_ / 5; }
  int getStringWidth(const Str<CharT>& text) override {
    // The + 1 keeps characters at least 1 wide for sizes below 2; at size 9 integer division gives
    // 9 / 2 + 1 = 5 per character.
    return static_cast<int>(text.size()) * (nominal_ / 2 + 1);
  }
  int getAscent() override { return nominal_ * 4 / 5; }
  int getLineSpacing() override { return nominal_ * 6 / 5; }

 private:
  // Answers queries made before the first setFont.
  int nominal_ = 10;
};


// Axis labels, legends with symbols and multi-line titles with style changes.
const std::vector<std::vector<std::string>> kLabels = {
    {"Time (s)"},
    {"Voltage [\\mu V]"},
    {"x_{i}^{2}"},
    {"\\alpha = 0.5"},
    {"\\Delta T \\leq 3\\circ"},
    {"f(x) = e^{-x^2/2\\sigma^2}"},
    {"{\\color[rgb]{0.2,0.4,0.6}Current} [mA]"},
    {"\\bf Run 12: {\\it response} of the \\color{blue}filter",
     "\\fontsize{8}measured at T = 300 K, \\sigma = 0.02"},
    {"{\\fontname{Times}\\it Sample} A", "\\color{red}\\bf peak\\rm{} at \\lambda_{max} = 532 nm",
     "\\fontsize{9}\\sl (normalised)"},
};

template <class CharT>
class Corpus {
 public:
  Corpus() {
    for (const auto& label : kLabels) {
      std::vector<Str<CharT>> lines;
      for (const auto& line : label) {
        lines.emplace_back(line.begin(), line.end());
        // Counts bytes of the markup source, commands and braces included, not drawn glyphs:
        // "x_{i}^{2}" counts 9.
        characters_ += static_cast<std::int64_t>(line.size());
      }
      text_.push_back(std::move(lines));
    }
    // Pointers are taken only after every string is in place: growing a vector can move its
    // strings, and short strings keep their characters inside the object, so pointers taken
    // earlier could dangle.
    for (auto& lines : text_) {
      std::vector<CharT*> p;
      for (auto& l : lines) p.push_back(&l[0]);
      pointers_.push_back(std::move(p));
    }
    // Spelled as a braced list of characters so that it builds for both character types without
    // any conversion.
    font_.setName(Str<CharT>{'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a'});
    font_.setSize(10);
  }

  std::size_t size() const { return pointers_.size(); }
  // Together with count(i) this gives the lines-and-count pair the parser takes; the multi-line
  // labels have a count of 2 or 3.
  CharT** lines(std::size_t i) { return pointers_[i].data(); }
  int count(std::size_t i) const { return static_cast<int>(pointers_[i].size()); }
  std::int64_t characters() const { return characters_; }
  FontInfoTemplate<CharT, Str<CharT>>* font() { return &font_; }

 private:
  std::vector<std::vector<Str<CharT>>> text_;
  std::vector<std::vector<CharT*>> pointers_;
  std::int64_t characters_ = 0;
  FontInfoTemplate<CharT, Str<CharT>> font_;
};

template <class CharT>
void report(benchmark::State& state, const Corpus<CharT>& corpus) {
  // Both counters are inverted rates, so a label or character that takes longer shows a larger
  // figure; with C characters and an iteration time t, s/char is t / C.
  const auto labels = static_cast<double>(corpus.size());
  const auto chars = static_cast<double>(corpus.characters());
  state.counters["s/label"] =
      benchmark::Counter(labels, benchmark::Counter::kIsIterationInvariantRate |
                                     benchmark::Counter::kInvert);
  state.counters["s/char"] = benchmark::Counter(
      chars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Items are labels, not characters.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
}

// The figures are only those of the interpreting path if every label is valid markup.
template <class CharT>
bool allValid(Corpus<CharT>& corpus, ZorTexParserTemplate<CharT, Str<CharT>>& parser,
              benchmark::State& state) {
  // The same validation that BM_Validate times, run once here before timing starts.
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    if (parser.ValidateStrings(corpus.lines(i), corpus.count(i)) != 0) {
      state.SkipWithError("a benchmark label is not valid markup");
      return false;
    }
  }
  return true;
}

template <class CharT>
void BM_Validate(benchmark::State& state) {
  // Each benchmark builds its own corpus, collaborators and parser, all outside the timed loop.
  Corpus<CharT> corpus;
  testing::FakeStrUtil<CharT, Str<CharT>> strUtil;
  testing::RecordingWarner<CharT> warner;
  ZorTexParserTemplate<CharT, Str<CharT>> parser(&strUtil, &warner, false);
  if (!allValid(corpus, parser, state)) return;
  for (auto _ : state) {
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      // Passing the result to DoNotOptimize keeps the call from being discarded, since nothing
      // else reads it.
      benchmark::DoNotOptimize(parser.ValidateStrings(corpus.lines(i), corpus.count(i)));
    }
  }
  report(state, corpus);
}

template <class CharT>
void BM_Measure(benchmark::State& state) {
  Corpus<CharT> corpus;
  testing::FakeStrUtil<CharT, Str<CharT>> strUtil;
  testing::RecordingWarner<CharT> warner;
  CheapMetrics<CharT> metrics;
  ZorTexParserTemplate<CharT, Str<CharT>> parser(&strUtil, &warner, false);
  if (!allValid(corpus, parser, state)) return;
  TexRect rect{};
  for (auto _ : state) {
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      bool failed = false;
      // The labels are centred both ways here, whereas the real-metrics benchmark aligns left and
      // on the baseline.
      parser.GetZorTexExtent(&metrics, corpus.lines(i), corpus.count(i), true, corpus.font(),
                             TexHorzAlignCenter, TexVertAlignMiddle, &failed, 0.0, &rect);
      benchmark::DoNotOptimize(rect);
    }
  }
  report(state, corpus);
}

template <class CharT>
void BM_Package(benchmark::State& state) {
  Corpus<CharT> corpus;
  testing::FakeStrUtil<CharT, Str<CharT>> strUtil;
  testing::RecordingWarner<CharT> warner;
  CheapMetrics<CharT> metrics;
  ZorTexParserTemplate<CharT, Str<CharT>> parser(&strUtil, &warner, false);
  if (!allValid(corpus, parser, state)) return;
  TexReal_point3 anchor{120.5, 48.25, 0};
  for (auto _ : state) {
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      // Reset for each label so that one label's outcome does not carry into the next.
      bool failed = false;
      TexPackageTemplate<CharT, Str<CharT>>* package = nullptr;
      // The measuring calls pass 0.0 in the argument before the anchor; this one passes 30.0, so
      // the package is made with a non-zero value there.
      parser.CreateZorTexPackageForDrawing(corpus.lines(i), corpus.count(i), true, &metrics,
                                           corpus.font(), TexHorzAlignCenter, TexVertAlignMiddle,
                                           &failed, 30.0, &anchor, &package);
      benchmark::DoNotOptimize(package);
      // Released within the iteration, so the timing covers both making and releasing and memory
      // stays flat.
      parser.DestroyZorTexPackage(package);
    }
  }
  report(state, corpus);
}

// Each benchmark is registered once for 8-bit and once for 16-bit text.
BENCHMARK_TEMPLATE(BM_Validate, char);
BENCHMARK_TEMPLATE(BM_Validate, char16_t);
BENCHMARK_TEMPLATE(BM_Measure, char);
BENCHMARK_TEMPLATE(BM_Measure, char16_t);
BENCHMARK_TEMPLATE(BM_Package, char);
BENCHMARK_TEMPLATE(BM_Package, char16_t);

}  // namespace

// Defines main, which reads the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
