#ifndef ZORLATEX_DVI_VF_FILE_H
#define ZORLATEX_DVI_VF_FILE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zorlatex {
namespace dvi {

// A virtual font: each of its characters is a packet of DVI commands that draws it with other
// fonts (its local fonts) and rules. Sizes inside the file are fix_words relative to the size the
// virtual font is used at.
struct VfFont {
  struct LocalFont {
    int number;              // as the packets select it
    std::uint32_t checksum;
    std::int32_t scaledSize;  // fix_word: the local font's size over the virtual font's
    std::int32_t designSize;  // fix_word
    std::string name;         // area and name, as the file spells them
  };
  struct Packet {
    std::size_t offset;  // into `bytes`
    std::size_t length;
    std::int32_t tfmWidth;  // fix_word; TeX placed the character with its metric file's width
  };

  std::uint32_t checksum = 0;
  std::int32_t designSize = 0;    // fix_word, in points
  std::vector<LocalFont> fonts;   // in file order: the first is selected when a packet starts
  std::map<std::uint32_t, Packet> packets;  // by character code
  std::vector<unsigned char> bytes;         // the whole file; packets point into it

  const Packet* find(std::uint32_t code) const {
    const auto found = packets.find(code);
    return found == packets.end() ? nullptr : &found->second;
  }
  const unsigned char* packetBytes(const Packet& packet) const { return bytes.data() + packet.offset; }
};

// Reads a VF file. False for anything that is not a well-formed one: a missing or wrong preamble,
// a command other than a font definition, a packet or post, a definition or packet that runs
// past the end, more than kMaxLocalFonts local fonts, or a local font number defined twice. A
// character given two packets keeps the first.
bool parseVf(const unsigned char* bytes, std::size_t length, VfFont& out);

constexpr std::size_t kMaxVfLocalFonts = 256;

}  // namespace dvi
}  // namespace zorlatex

#endif
