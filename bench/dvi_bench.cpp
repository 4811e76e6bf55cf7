// Throughput of the DVI interpreter over a long real document, beside a plain loop that only
// sums the same bytes: the floor that any single pass over the buffer has to pay.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "zorlatex/dvi.h"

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

}  // namespace

BENCHMARK_MAIN();
