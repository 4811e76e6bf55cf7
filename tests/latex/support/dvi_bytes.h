#ifndef ZOR_TESTS_LATEX_DVI_BYTES_H
#define ZOR_TESTS_LATEX_DVI_BYTES_H

// Hand-built DVI files: one page whose content the test chooses, framed by a preamble and a
// postamble as TeX writes them.

#include <cstdint>
#include <string>
#include <vector>

namespace latex_test {

class DviBytes {
 public:
  DviBytes() {
    byte(247);  // pre
    byte(2);
    number(25400000, 4);
    number(473628672, 4);
    number(1000, 4);
    byte(0);  // no comment
    byte(139);  // bop: c0..c9, previous page
    for (int i = 0; i < 10; ++i) number(0, 4);
    number(0xFFFFFFFFu, 4);
  }

  // xxx1 for short texts, xxx4 otherwise.
  DviBytes& special(const std::string& text) {
    if (text.size() < 256) {
      byte(239);
      byte(static_cast<std::uint8_t>(text.size()));
    } else {
      byte(242);
      number(static_cast<std::uint32_t>(text.size()), 4);
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }

  // set_char_c for each byte of `text` (all below 128).
  DviBytes& characters(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }

  DviBytes& rule(std::uint32_t height, std::uint32_t width) {
    byte(132);
    number(height, 4);
    number(width, 4);
    return *this;
  }

  // Ends the page and writes a postamble; nothing may be added afterwards.
  std::vector<unsigned char> finish() {
    byte(140);  // eop
    const std::uint32_t postAt = static_cast<std::uint32_t>(bytes_.size());
    byte(248);  // post
    number(15, 4);  // the one bop, right after the preamble
    number(25400000, 4);
    number(473628672, 4);
    number(1000, 4);
    number(0, 4);
    number(0, 4);
    number(1, 2);
    number(1, 2);
    byte(249);  // post_post
    number(postAt, 4);
    byte(2);
    for (int i = 0; i < 4; ++i) byte(223);
    return bytes_;
  }

 private:
  void byte(std::uint8_t value) { bytes_.push_back(value); }
  void number(std::uint32_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
      bytes_.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
    }
  }

  std::vector<unsigned char> bytes_;
};

}  // namespace latex_test

#endif
