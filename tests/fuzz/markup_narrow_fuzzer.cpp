// The 8-bit markup parser over arbitrary labels and settings, in single-byte and in double-byte
// code sets.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/markup_driver.h"
#include "platform/host_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The code set is chosen by the last byte, so that it does not shift the text or the knobs.
  static const char* const kCodesets[] = {nullptr, nullptr, "SJIS", "GBK"};
  utOverrideCodesetForTesting(size == 0 ? nullptr : kCodesets[data[size - 1] % 4]);
  zorfuzz::runMarkup<char, std::string>(data, size);
  utOverrideCodesetForTesting(nullptr);
  return 0;
}
