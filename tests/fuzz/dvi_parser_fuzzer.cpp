// The DVI interpreter over arbitrary bytes, with a receiver that reads everything it is handed
// and moves the page origin to the ends of the int range.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "zorlatex/dvi.h"

namespace {

class TouchingCallbacks : public zorlatex::DVICallbacks {
 public:
  explicit TouchingCallbacks(std::size_t seed) : page_(seed) {}

  void drawChar(int h, int v, unsigned char code) override { sum_ += h ^ v ^ code; }
  void drawWideChar(int h, int v, unsigned int code) override { sum_ += h ^ v ^ code; }
  void setFont(int fontNumber) override { sum_ += fontNumber; }
  void drawRule(int h, int v, int height, int width) override { sum_ += h ^ v ^ height ^ width; }
  void beginPage(int& h, int& v) override {
    static const int kOrigins[] = {0, INT_MAX, INT_MIN, -1, 1 << 30};
    constexpr std::size_t kCount = sizeof kOrigins / sizeof kOrigins[0];
    h = kOrigins[page_ % kCount];
    v = kOrigins[(page_ / kCount) % kCount];
    ++page_;
  }
  void makeFont(char const* name, int fontNumber, int scaledSize, int designSize) override {
    zorfuzz::touch(name, std::strlen(name) + 1);
    sum_ += fontNumber ^ scaledSize ^ designSize;
  }
  void doSpecial(unsigned char const* text, int length) override {
    if (length < 0) __builtin_trap();
    zorfuzz::touch(text, static_cast<std::size_t>(length));
  }

 private:
  std::size_t page_;
  unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The DVI copies the bytes, so reads past its end are caught instead of landing in the
  // fuzzer's own buffer.
  zorlatex::DVI dvi(const_cast<unsigned char*>(data), size);
  TouchingCallbacks callbacks(size);
  zorlatex::DVIParser parser(callbacks);
  parser.process(dvi);
  // Nothing may carry over from one run to the next.
  parser.process(dvi);
  parser.process(zorlatex::DVI());
  return 0;
}
