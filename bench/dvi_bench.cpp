// Throughput of the DVI interpreter over a long real document, beside a plain loop that only
// sums the same bytes: the floor that any single pass over the buffer has to pay. And the glyph
// layout: over the same document (every page read, the first kept, with metrics), and over a
// label page in a virtual font, whose characters run packets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "dvi/dvi_bytes.h"
#include "zorlatex/dvi.h"
#include "zorlatex/glyph_layout.h"

namespace {

std::vector<unsigned char> const& bookBytes() {
  static std::vector<unsigned char> const bytes = [] {
    std::string const path = std::string(ZOR_TEST_DATA_DIR) + "/dvi/book.dvi";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void BM_InterpretWithNullCallbacks(benchmark::State& state) {
  std::vector<unsigned char> bytes = bookBytes();
  zorlatex::DVI const dvi(bytes.data(), bytes.size());
  zorlatex::NullDVICallbacks receiver;
  zorlatex::DVIParser parser(receiver);
  for (auto _ : state) {
    parser.process(dvi);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(dvi.getLength()));
}
BENCHMARK(BM_InterpretWithNullCallbacks);

void BM_SumBytes(benchmark::State& state) {
  std::vector<unsigned char> const& bytes = bookBytes();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (unsigned char b : bytes) sum += b;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SumBytes);

void BM_GlyphLayoutOfTheBook(benchmark::State& state) {
  std::vector<unsigned char> bytes = bookBytes();
  zorlatex::DVI const dvi(bytes.data(), bytes.size());
  zorlatex::GlyphLayout layout;
  for (auto _ : state) {
    if (!layout.layout(dvi)) state.SkipWithError("the book did not lay out");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(dvi.getLength()));
}
BENCHMARK(BM_GlyphLayoutOfTheBook);

// A label of 200 characters in aer10, each of which its virtual font draws with cmr10.
void BM_GlyphLayoutOfAVirtualFontLabel(benchmark::State& state) {
  zortest::DviBytes b;
  b.pre("").bop().fntDef(1, 0, "", "aer10", 655360, 655360).op(zortest::op::fnt_num_0);
  for (int k = 0; k < 200; ++k) b.op(static_cast<unsigned>('a' + k % 26));
  b.op(zortest::op::eop).op(zortest::op::post);
  std::vector<unsigned char> bytes = b;
  zorlatex::DVI const dvi(bytes.data(), bytes.size());
  zorlatex::GlyphLayout layout;
  for (auto _ : state) {
    if (!layout.layout(dvi) || layout.glyphs().size() != 200) {
      state.SkipWithError("the label did not lay out");
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 200);
}
BENCHMARK(BM_GlyphLayoutOfAVirtualFontLabel);

}  // namespace

BENCHMARK_MAIN();
