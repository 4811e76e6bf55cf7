// The interpreter with real font metrics: zorlabel's FreeType/fontconfig metrics object, per
// label, for measuring (an extent) and for making and releasing a drawing package. The labels
// are those of bench/peers/labels.tsv, which the peer scripts in bench/peers/ measure with
// matplotlib's mathtext and with KaTeX, so the figures can be set side by side.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <zortex/zortex.h>

#include "font_metrics.h"
#include "font_registry.h"
#include "str_util.h"
#include "warner.h"

namespace {

using namespace zortex;

// Every string here is std::basic_string of the benchmark's character type, so the same templates
// serve both char and char16_t.
template <class CharT>
using Str = std::basic_string<CharT>;

// The first tab-separated column of every line that is not a comment.
std::vector<std::string> readLabels() {
  std::vector<std::string> labels;
  // A missing or unreadable file gives no lines and so an empty list, which Host::ready reports as
  // an error rather than timing nothing.
  std::ifstream in(ZOR_BENCH_LABELS);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A line without a tab gives npos to find, and substr then keeps the whole line.
    labels.push_back(line.substr(0, line.find('\t')));
  }
  return labels;
}

template <class CharT>
class Corpus {
 public:
  Corpus() {
    for (const std::string& label : readLabels()) {
      // Each byte is widened to CharT one by one, so the values stay unchanged only for bytes
      // below 128.
      text_.emplace_back(label.begin(), label.end());  // the labels are ASCII
    }
    // Pointers are taken only once text_ is complete: growing a vector can move its strings, and
    // short strings keep their characters inside the object, so earlier pointers could dangle.
    for (auto& line : text_) pointers_.push_back(&line[0]);
    const std::string family = "serif";
    font_.setName(Str<CharT>(family.begin(), family.end()));
    font_.setSize(12);
    font_.setWeight(TexFontWeightNormal);
    font_.setAngle(TexFontAngleNormal);
  }

  std::size_t size() const { return pointers_.size(); }
  // Hands out the address of a single pointer, so the parser sees an array of exactly one line;
  // every caller passes count 1 with it.
  CharT** line(std::size_t i) { return &pointers_[i]; }
  FontInfoTemplate<CharT, Str<CharT>>* font() { return &font_; }

 private:
  std::vector<Str<CharT>> text_;
  std::vector<CharT*> pointers_;
  FontInfoTemplate<CharT, Str<CharT>> font_;
};

// Everything a label call needs, with the fonts of every label resolved before timing starts.
template <class CharT>
struct Host {
  zorlabel::FontRegistry registry;
  zorlabel::StrUtil<CharT, Str<CharT>> strUtil;
  zorlabel::Warner<CharT> warner{nullptr};
  zorlabel::FontMetrics<CharT, Str<CharT>> metrics{registry, 96.0};
  // Members are built in declaration order, so strUtil and warner exist before the parser takes
  // their addresses.
  ZorTexParserTemplate<CharT, Str<CharT>> parser{&strUtil, &warner, false};
  Corpus<CharT> corpus;

  // Measures every label once, untimed, and ignores the extents; it returns false after marking
  // the state skipped, and callers then return before the timed loop.
  bool ready(benchmark::State& state) {
    if (corpus.size() == 0) {
      state.SkipWithError("no labels in " ZOR_BENCH_LABELS);
      return false;
    }
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      // Any label that fails validation skips the whole benchmark, so the figures only ever cover
      // valid markup.
      if (parser.ValidateStrings(corpus.line(i), 1) != 0) {
        state.SkipWithError("a benchmark label is not valid markup");
        return false;
      }
      TexRect rect{};
      bool failed = false;
      parser.GetZorTexExtent(&metrics, corpus.line(i), 1, true, corpus.font(), TexHorzAlignLeft,
                             TexVertAlignBaseline, &failed, 0.0, &rect);
    }
    // The metrics error is checked once, after all labels, so a failure on any label skips the run
    // with that message.
    if (!metrics.error().empty()) {
      state.SkipWithError(metrics.error().c_str());
      return false;
    }
    return true;
  }
};

template <class CharT>
void report(benchmark::State& state, std::size_t labels) {
  // The rate flag makes the value labels × iterations / seconds and kInvert turns it over: 50
  // labels and 1000 iterations in 2 s give 25000 per second, reported as 4e-5 s per label.
  state.counters["s/label"] = benchmark::Counter(
      static_cast<double>(labels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Items are labels, so items_per_second is labels per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(labels));
}

template <class CharT>
void BM_RealMetricsMeasure(benchmark::State& state) {
  // Building the host and the warm-up in ready() happen before the timed loop, so they are not
  // counted.
  Host<CharT> host;
  if (!host.ready(state)) return;
  TexRect rect{};
  for (auto _ : state) {
    for (std::size_t i = 0; i < host.corpus.size(); ++i) {
      bool failed = false;
      host.parser.GetZorTexExtent(&host.metrics, host.corpus.line(i), 1, true, host.corpus.font(),
                                  TexHorzAlignLeft, TexVertAlignBaseline, &failed, 0.0, &rect);
      // Keeps the extent writes from being optimised away, since rect is never read otherwise.
      benchmark::DoNotOptimize(rect);
    }
  }
  report<CharT>(state, host.corpus.size());
}

template <class CharT>
void BM_RealMetricsPackage(benchmark::State& state) {
  Host<CharT> host;
  if (!host.ready(state)) return;
  TexReal_point3 anchor{120.5, 48.25, 0};
  for (auto _ : state) {
    for (std::size_t i = 0; i < host.corpus.size(); ++i) {
      bool failed = false;
      // Starts null for each label, so a stale pointer from the previous label is never passed on.
      TexPackageTemplate<CharT, Str<CharT>>* package = nullptr;
      host.parser.CreateZorTexPackageForDrawing(host.corpus.line(i), 1, true, &host.metrics,
                                                host.corpus.font(), TexHorzAlignLeft,
                                                TexVertAlignBaseline, &failed, 0.0, &anchor,
                                                &package);
      benchmark::DoNotOptimize(package);
      // Each package is released in the same iteration that made it, so the timing covers both
      // steps and memory does not grow with the iteration count.
      host.parser.DestroyZorTexPackage(package);
    }
  }
  report<CharT>(state, host.corpus.size());
}

// Each benchmark is registered once for 8-bit and once for 16-bit text.
BENCHMARK_TEMPLATE(BM_RealMetricsMeasure, char);
BENCHMARK_TEMPLATE(BM_RealMetricsMeasure, char16_t);
BENCHMARK_TEMPLATE(BM_RealMetricsPackage, char);
BENCHMARK_TEMPLATE(BM_RealMetricsPackage, char16_t);

}  // namespace

// Defines main, which reads the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
