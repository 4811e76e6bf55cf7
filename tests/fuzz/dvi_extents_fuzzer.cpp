// Extents read back from arbitrary specials. Each line of the input becomes one special of a
// one-page DVI, so seeds are readable lines such as "bounds: 10.5pt 7.0pt 2.0pt"; a line longer
// than 255 bytes goes into the four-byte form of the special command.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"

namespace {

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

std::vector<unsigned char> dviWithSpecials(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> out;
  out.push_back(247);  // pre, DVI format 2, TeX's num, den and mag, no comment
  out.push_back(2);
  put32(out, 25400000);
  put32(out, 473628672);
  put32(out, 1000);
  out.push_back(0);
  const std::size_t bop = out.size();
  out.push_back(139);
  for (int i = 0; i < 10; ++i) put32(out, 0);
  put32(out, 0xFFFFFFFFu);
  for (const auto& special : zorfuzz::splitPieces(data, size, '\n')) {
    if (special.size() <= 255) {
      out.push_back(239);
      out.push_back(static_cast<unsigned char>(special.size()));
    } else {
      out.push_back(242);
      put32(out, static_cast<std::uint32_t>(special.size()));
    }
    out.insert(out.end(), special.begin(), special.end());
  }
  out.push_back(140);  // eop
  const std::size_t post = out.size();
  out.push_back(248);
  put32(out, static_cast<std::uint32_t>(bop));
  put32(out, 25400000);
  put32(out, 473628672);
  put32(out, 1000);
  put32(out, 0);
  put32(out, 0);
  out.push_back(0);
  out.push_back(1);
  out.push_back(0);
  out.push_back(1);
  out.push_back(249);  // post_post
  put32(out, static_cast<std::uint32_t>(post));
  out.push_back(2);
  for (int i = 0; i < 4; ++i) out.push_back(223);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> bytes = dviWithSpecials(data, size);
  zorlatex::DVI dvi(bytes.data(), bytes.size());
  zorlatex::LaTeXParser parser;
  const zorlatex::Extents extents = parser.getExtents(dvi);
  // The box's left edge is its reference point, and once a bounds special is read the box is
  // never narrower than two units whatever its numbers say; without one everything is 0.
  bool hasBounds = false;
  for (const auto& special : zorfuzz::splitPieces(data, size, '\n')) {
    hasBounds = hasBounds || (special.size() >= 7 && std::memcmp(special.data(), "bounds:", 7) == 0);
  }
  if (extents.left != 0) __builtin_trap();
  if (hasBounds ? extents.right < 2
                : (extents.top != 0 || extents.bottom != 0 || extents.right != 0)) {
    __builtin_trap();
  }
  return 0;
}
