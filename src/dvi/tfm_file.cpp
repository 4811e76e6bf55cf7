#include "dvi/tfm_file.h"

namespace zorlatex {
namespace dvi {

namespace {

// The twelve 16-bit lengths that open every TFM file, in file order.
enum TfmLength { LF, LH, BC, EC, NW, NH, ND, NI, NL, NK, NE, NP, kTfmLengths };

std::uint32_t word(const unsigned char* bytes, std::size_t index) {
  const unsigned char* w = bytes + 4 * index;
  return (std::uint32_t{w[0]} << 24) | (std::uint32_t{w[1]} << 16) | (std::uint32_t{w[2]} << 8) |
         w[3];
}

std::int32_t asFixWord(std::uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<std::int32_t>(bits);
  return static_cast<std::int32_t>(bits - 0x80000000u) - 0x7FFFFFFF - 1;
}

// TeX accepts only dimensions whose top byte is a pure sign (below 16 design sizes in
// magnitude); the scaling arithmetic depends on it.
bool scalable(std::uint32_t bits) {
  const std::uint32_t top = bits >> 24;
  return top == 0 || top == 255;
}

}  // namespace

bool parseTfm(const unsigned char* bytes, std::size_t length, TfmMetrics& out) {
  if (bytes == nullptr || length < 24) return false;
  long n[kTfmLengths];
  for (int k = 0; k < kTfmLengths; ++k) {
    const unsigned hi = bytes[2 * k];
    const unsigned lo = bytes[2 * k + 1];
    // Every length is a 15-bit number: the format reserves the sign bit.
    if (hi > 127) return false;
    n[k] = static_cast<long>(hi * 256 + lo);
  }
  // An empty font has bc = ec + 1; otherwise bc <= ec <= 255.
  if (n[BC] > n[EC] + 1 || n[EC] > 255) return false;
  if (n[BC] > 255 && !(n[BC] == 256 && n[EC] == 255)) return false;
  const long charCount = n[EC] - n[BC] + 1;
  // The header must hold at least the checksum and the design size.
  if (n[LH] < 2) return false;
  if (n[LF] != 6 + n[LH] + charCount + n[NW] + n[NH] + n[ND] + n[NI] + n[NL] + n[NK] + n[NE] +
                   n[NP]) {
    return false;
  }
  // Each dimension table starts with a zero entry that characters without one point at.
  if (n[NW] < 1 || n[NH] < 1 || n[ND] < 1 || n[NI] < 1) return false;
  if (static_cast<std::size_t>(n[LF]) * 4 > length) return false;

  const std::size_t header = 6;
  const std::size_t charInfo = header + static_cast<std::size_t>(n[LH]);
  const std::size_t widths = charInfo + static_cast<std::size_t>(charCount);
  const std::size_t heights = widths + static_cast<std::size_t>(n[NW]);
  const std::size_t depths = heights + static_cast<std::size_t>(n[NH]);

  TfmMetrics metrics;
  metrics.checksum = word(bytes, header);
  const std::uint32_t design = word(bytes, header + 1);
  // A design size is positive and at least 1pt.
  if (design >= 0x80000000u || design < (1u << 20)) return false;
  metrics.designSize = asFixWord(design);
  metrics.firstChar = static_cast<int>(n[BC]);
  metrics.lastChar = static_cast<int>(n[EC]);
  metrics.chars.resize(static_cast<std::size_t>(charCount));
  for (long c = 0; c < charCount; ++c) {
    const unsigned char* info = bytes + 4 * (charInfo + static_cast<std::size_t>(c));
    const unsigned widthIndex = info[0];
    const unsigned heightIndex = info[1] >> 4;
    const unsigned depthIndex = info[1] & 15;
    if (widthIndex == 0) continue;  // no such character
    if (widthIndex >= n[NW] || heightIndex >= n[NH] || depthIndex >= n[ND]) return false;
    const std::uint32_t w = word(bytes, widths + widthIndex);
    const std::uint32_t h = word(bytes, heights + heightIndex);
    const std::uint32_t d = word(bytes, depths + depthIndex);
    if (!scalable(w) || !scalable(h) || !scalable(d)) return false;
    TfmMetrics::Char& entry = metrics.chars[static_cast<std::size_t>(c)];
    entry.exists = true;
    entry.width = asFixWord(w);
    entry.height = asFixWord(h);
    entry.depth = asFixWord(d);
  }
  out = std::move(metrics);
  return true;
}

std::int32_t scaleFixWord(std::int32_t fixWord, std::int32_t scaledSize) {
  if (scaledSize <= 0 || scaledSize >= (1 << 27)) return 0;
  // TeX's own steps: halve the size until it fits in 23 bits, doubling alpha, then build the
  // product from the fix_word's three low bytes, truncating after each one.
  std::int64_t z = scaledSize;
  std::int64_t alpha = 16;
  while (z >= (1 << 23)) {
    z /= 2;
    alpha += alpha;
  }
  const std::int64_t beta = 256 / alpha;
  alpha *= z;
  const std::uint32_t bits = static_cast<std::uint32_t>(fixWord);
  const std::int64_t a = bits >> 24;
  const std::int64_t b = (bits >> 16) & 255;
  const std::int64_t c = (bits >> 8) & 255;
  const std::int64_t d = bits & 255;
  const std::int64_t scaled = ((((d * z) / 256) + (c * z)) / 256 + (b * z)) / beta;
  if (a == 0) return static_cast<std::int32_t>(scaled);
  if (a == 255) return static_cast<std::int32_t>(scaled - alpha);
  return 0;
}

}  // namespace dvi
}  // namespace zorlatex
