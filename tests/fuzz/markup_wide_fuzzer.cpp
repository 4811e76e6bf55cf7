// The 16-bit markup parser over arbitrary labels (any 16-bit unit, surrogates included) and
// settings.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/markup_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zorfuzz::runMarkup<char16_t, std::u16string>(data, size);
  return 0;
}
