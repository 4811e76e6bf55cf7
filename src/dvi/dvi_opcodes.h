#ifndef ZORLATEX_DVI_OPCODES_H
#define ZORLATEX_DVI_OPCODES_H

#include <array>
#include <cstdint>

namespace zorlatex {
namespace dvi {

// What the interpreter does for an opcode. Characters are reported where they stand and never
// advance h: no font metrics are read, so their widths are unknown.
enum class DviAction : std::uint8_t {
  OpcodeChar,  // drawChar with the opcode itself as the code
  SetChar,     // drawWideChar with the parameter
  SetRule,     // drawRule when both sides are positive, then h += width in every case
  PutChar1,    // drawChar with the one-byte parameter
  PutChar,     // drawWideChar with the parameter
  PutRule,     // drawRule when both sides are positive; h unchanged
  Nop,
  BeginPage,   // h = v = 0, stack emptied, beginPage, then w = x = y = z = 0
  EndPage,     // no event
  Push,
  Pop,
  Right,       // h += b
  W0,          // h += w
  W,           // w = b; h += w
  X0,          // h += x
  X,           // x = b; h += x
  Down,        // v += a
  Y0,          // v += y
  Y,           // y = a; v += y
  Z0,          // v += z
  Z,           // z = a; v += z
  FontNum,     // setFont with opcode - 171
  Font,        // setFont with the parameter
  Special,     // doSpecial with the k text bytes in place
  FontDef,     // makeFont with area + name, k, s, d
  Preamble,    // skipped, comment included
  Post,        // end of processing; the postamble is never read
  PostPost,    // end of processing
  Undefined,   // skipped as a one-byte command
};

// How the leading parameter is read. For fnt_def the 1..3 byte forms are unsigned and the
// 4-byte form is signed; both end up as the same 32 bits of an int.
enum class DviSign : std::uint8_t { None, Unsigned, Signed, UnsignedBelowFour };

// One row per opcode group of the DVI format. `params` is the format's own notation for what
// follows the opcode. The leading parameter is `leadBytes` long for opcode `first`, and one
// byte longer for each following opcode of a `numbered` group (set1..set4 take 1..4 bytes).
// `tailBytes` are the fixed-size parameters after the leading one; a trailing x[k] or n[a+l]
// is variable and read by the action.
struct DviOpcodeGroup {
  unsigned first;
  unsigned last;
  char const* name;
  char const* params;
  unsigned leadBytes;
  bool numbered;
  DviSign sign;
  unsigned tailBytes;
  DviAction action;
};

// clang-format off
inline constexpr DviOpcodeGroup kDviOpcodeGroups[] = {
  //  first last  name                        params                                    lead numbered sign                          tail action
  {   0, 127, "set_char_0..set_char_127",  "",                                         0, false, DviSign::None,              0, DviAction::OpcodeChar},
  { 128, 131, "set1..set4",                "c[1..4]",                                  1, true,  DviSign::Unsigned,          0, DviAction::SetChar},
  { 132, 132, "set_rule",                  "a[4] b[4]",                                4, false, DviSign::Signed,            4, DviAction::SetRule},
  { 133, 133, "put1",                      "c[1]",                                     1, false, DviSign::Unsigned,          0, DviAction::PutChar1},
  { 134, 136, "put2..put4",                "c[2..4]",                                  2, true,  DviSign::Unsigned,          0, DviAction::PutChar},
  { 137, 137, "put_rule",                  "a[4] b[4]",                                4, false, DviSign::Signed,            4, DviAction::PutRule},
  { 138, 138, "nop",                       "",                                         0, false, DviSign::None,              0, DviAction::Nop},
  { 139, 139, "bop",                       "c0[4]..c9[4] p[4]",                        0, false, DviSign::None,             44, DviAction::BeginPage},
  { 140, 140, "eop",                       "",                                         0, false, DviSign::None,              0, DviAction::EndPage},
  { 141, 141, "push",                      "",                                         0, false, DviSign::None,              0, DviAction::Push},
  { 142, 142, "pop",                       "",                                         0, false, DviSign::None,              0, DviAction::Pop},
  { 143, 146, "right1..right4",            "b[1..4]",                                  1, true,  DviSign::Signed,            0, DviAction::Right},
  { 147, 147, "w0",                        "",                                         0, false, DviSign::None,              0, DviAction::W0},
  { 148, 151, "w1..w4",                    "b[1..4]",                                  1, true,  DviSign::Signed,            0, DviAction::W},
  { 152, 152, "x0",                        "",                                         0, false, DviSign::None,              0, DviAction::X0},
  { 153, 156, "x1..x4",                    "b[1..4]",                                  1, true,  DviSign::Signed,            0, DviAction::X},
  { 157, 160, "down1..down4",              "a[1..4]",                                  1, true,  DviSign::Signed,            0, DviAction::Down},
  { 161, 161, "y0",                        "",                                         0, false, DviSign::None,              0, DviAction::Y0},
  { 162, 165, "y1..y4",                    "a[1..4]",                                  1, true,  DviSign::Signed,            0, DviAction::Y},
  { 166, 166, "z0",                        "",                                         0, false, DviSign::None,              0, DviAction::Z0},
  { 167, 170, "z1..z4",                    "a[1..4]",                                  1, true,  DviSign::Signed,            0, DviAction::Z},
  { 171, 234, "fnt_num_0..fnt_num_63",     "",                                         0, false, DviSign::None,              0, DviAction::FontNum},
  { 235, 238, "fnt1..fnt4",                "k[1..4]",                                  1, true,  DviSign::Unsigned,          0, DviAction::Font},
  { 239, 242, "xxx1..xxx4",                "k[1..4] x[k]",                             1, true,  DviSign::Unsigned,          0, DviAction::Special},
  { 243, 246, "fnt_def1..fnt_def4",        "k[1..4] c[4] s[4] d[4] a[1] l[1] n[a+l]",  1, true,  DviSign::UnsignedBelowFour,14, DviAction::FontDef},
  { 247, 247, "pre",                       "i[1] num[4] den[4] mag[4] k[1] x[k]",      1, false, DviSign::Unsigned,         13, DviAction::Preamble},
  { 248, 248, "post",                      "(not read)",                               0, false, DviSign::None,              0, DviAction::Post},
  { 249, 249, "post_post",                 "(not read)",                               0, false, DviSign::None,              0, DviAction::PostPost},
  { 250, 255, "undefined",                 "",                                         0, false, DviSign::None,              0, DviAction::Undefined},
};
// clang-format on

// The groups expanded to one entry per opcode, so that dispatch is a single index.
struct DviOpcodeInfo {
  DviAction action;
  DviSign sign;
  std::uint8_t paramBytes;  // the leading parameter
  std::uint8_t fixedBytes;  // every fixed-size parameter, the leading one included
};

using DviOpcodeTable = std::array<DviOpcodeInfo, 256>;

constexpr DviOpcodeTable expandDviOpcodeGroups() {
  DviOpcodeTable table{};
  for (DviOpcodeGroup const& group : kDviOpcodeGroups) {
    for (unsigned op = group.first; op <= group.last; ++op) {
      unsigned const lead = group.leadBytes + (group.numbered ? op - group.first : 0);
      table[op] = DviOpcodeInfo{group.action, group.sign, static_cast<std::uint8_t>(lead),
                                static_cast<std::uint8_t>(lead + group.tailBytes)};
    }
  }
  return table;
}

// The groups must cover 0..255 in order, without gaps or overlaps.
constexpr bool dviOpcodeGroupsTile() {
  unsigned next = 0;
  for (DviOpcodeGroup const& group : kDviOpcodeGroups) {
    if (group.first != next || group.last < group.first || group.last > 255) return false;
    next = group.last + 1;
  }
  return next == 256;
}
static_assert(dviOpcodeGroupsTile(), "DVI opcode groups must tile 0..255");

inline constexpr DviOpcodeTable kDviOpcodes = expandDviOpcodeGroups();

}  // namespace dvi
}  // namespace zorlatex

#endif
