/*
 * Parses a virtual font file into a VfFont. It copies the input, checks the preamble, and then
 * reads local font definitions and character packets one command at a time until a post command.
 * Packets are stored as offsets into the copied bytes rather than as pointers, so they stay valid
 * after the font is moved into out. Any failure returns false and leaves out untouched.
 */
#include "dvi/vf_file.h"

#include "dvi/dvi_reader.h"

namespace zorlatex {
namespace dvi {

namespace {

constexpr unsigned kVfPre = 247;
constexpr unsigned kVfId = 202;
constexpr unsigned kVfLongChar = 242;
constexpr unsigned kVfFontDef1 = 243;
constexpr unsigned kVfFontDef4 = 246;
constexpr unsigned kVfPost = 248;

}  // namespace

bool parseVf(const unsigned char* bytes, std::size_t length, VfFont& out) {
  if (bytes == nullptr) return false;
  VfFont font;
  font.bytes.assign(bytes, bytes + length);
  const unsigned char* const base = font.bytes.data();
  DviReader reader(base, length);

  const unsigned char* pre = reader.take(3);  // pre, i, k
  if (pre == nullptr || pre[0] != kVfPre || pre[1] != kVfId) return false;
  if (reader.take(pre[2]) == nullptr) return false;  // the comment
  const unsigned char* header = reader.take(8);
  if (header == nullptr) return false;
  font.checksum = bigEndianUnsigned(header, 4);
  font.designSize = bigEndianSigned(header + 4, 4);

  // Running out of bytes before a post command ends this loop and fails.
  while (const unsigned char* const opcode = reader.take(1)) {
    const unsigned op = *opcode;
    if (op == kVfPost) {
      out = std::move(font);
      return true;
    }
    if (op >= kVfFontDef1 && op <= kVfFontDef4) {
      // The local fonts come before every packet.
      if (!font.packets.empty() || font.fonts.size() == kMaxVfLocalFonts) return false;
      // Opcodes 243 to 246 carry a 1- to 4-byte font number; for example, 244 gives 2.
      const unsigned numberBytes = op - kVfFontDef1 + 1;
      const unsigned char* const def = reader.take(numberBytes + 14);  // k c[4] s[4] d[4] a l
      if (def == nullptr) return false;
      VfFont::LocalFont local;
      // Only the 4-byte form is read as signed; shorter numbers are unsigned.
      local.number = numberBytes == 4 ? bigEndianSigned(def, 4)
                                      : static_cast<int>(bigEndianUnsigned(def, numberBytes));
      const unsigned char* const rest = def + numberBytes;
      local.checksum = bigEndianUnsigned(rest, 4);
      local.scaledSize = bigEndianSigned(rest + 4, 4);
      local.designSize = bigEndianSigned(rest + 8, 4);
      // The name is a bytes of area followed by l bytes of name, kept together as one string.
      const unsigned nameLength = static_cast<unsigned>(rest[12]) + rest[13];
      const unsigned char* const name = reader.take(nameLength);
      if (name == nullptr) return false;
      local.name.assign(reinterpret_cast<const char*>(name), nameLength);
      for (const VfFont::LocalFont& known : font.fonts) {
        if (known.number == local.number) return false;
      }
      font.fonts.push_back(std::move(local));
      continue;
    }
    VfFont::Packet packet{0, 0, 0};
    std::uint32_t code = 0;
    // Opcodes 0 to 241 are short packets whose opcode is the packet length; for example, opcode 5
    // means five command bytes follow the 4-byte head.
    if (op < kVfLongChar) {
      const unsigned char* const head = reader.take(4);  // cc[1] tfm[3]
      if (head == nullptr) return false;
      packet.length = op;
      code = head[0];
      packet.tfmWidth = bigEndianSigned(head + 1, 3);
    } else if (op == kVfLongChar) {
      const unsigned char* const head = reader.take(12);  // pl[4] cc[4] tfm[4]
      if (head == nullptr) return false;
      packet.length = bigEndianUnsigned(head, 4);
      code = bigEndianUnsigned(head + 4, 4);
      packet.tfmWidth = bigEndianSigned(head + 8, 4);
    } else {
      // Opcodes 247 and 249 to 255 are rejected here.
      return false;
    }
    const unsigned char* const commands = reader.take(packet.length);
    if (commands == nullptr) return false;
    packet.offset = static_cast<std::size_t>(commands - base);
    // emplace leaves an existing entry in place, which is how a repeated code keeps its first
    // packet.
    font.packets.emplace(code, packet);
  }
  return false;  // no post
}

}  // namespace dvi
}  // namespace zorlatex
