/*
 * Defines the command table that backslash lookups resolve against, and builds from it, at compile
 * time, an index that groups rows by the first byte of their name, longest name first. The index
 * and the table are read together by findTexCommand in command_table.h: the index supplies
 * candidate row numbers and name lengths, and the table supplies the names and codes. Symbol rows
 * carry a code for each of three symbol modes, and a TeX glyph is packed as font number and
 * position. The font name arrays at the end map those font numbers to font names.
 */
#include "tex/legacy/prelude.h"
#include "tex/legacy/command_table.h"

namespace zortex_legacy {

namespace {

// TeX font numbers as the glyph codes store them.
constexpr int kCmmi10 = 1;
constexpr int kCmsy10 = 2;
constexpr int kCmr10 = 3;

// Packs a TeX glyph as font number times 256 plus position, so a position below 256 and the font
// number can both be recovered. For example, glyph(kCmsy10, 56) gives 2 * 256 + 56 = 568. The font
// numbers start at 1, so no packed glyph equals 0, the value rows use for no TeX glyph.
constexpr int glyph(int font, int position) { return font * 256 + position; }

}  // namespace

// Lookup takes the first row whose name begins the text, so a name must stand before every
// shorter name that is a prefix of it (infty and int before in, omega/otimes/oplus/oslash
// before o, supseteq before supset, subseteq before subset). Reordering rows changes which
// command a text means.
constexpr TexCommandEntry texCommandTable[kTexCommandCount + 1] = {
    // kind, name, Symbol-font code, Unicode code point, TeX-font glyph
    {TexCmdCaret, "^", 94, 0, 0},
    {TexCmdUnderscore, "_", 95, 0, 0},
    {TexCmdOpenBrace, "{", 123, 0, 0},
    {TexCmdCloseBrace, "}", 125, 0, 0},
    {TexCmdBackslash, "\\", 92, 0, 0},
    {TexCmdRoman, "rm", 0, 0, 0},
    {TexCmdBold, "bf", 0, 0, 0},
    {TexCmdItalic, "it", 0, 0, 0},
    {TexCmdSlanted, "sl", 0, 0, 0},
    {TexCmdFontName, "fontname", 0, 0, 0},
    {TexCmdFontSize, "fontsize", 0, 0, 0},
    {TexCmdNewline, "newline", 0, 0, 0},
    {TexCmdColor, "color", 0, 0, 0},
    {TexCmdSymbol, "alpha", 97, 0x03B1, glyph(kCmmi10, 11)},
    {TexCmdSymbol, "beta", 98, 0x03B2, glyph(kCmmi10, 12)},
    {TexCmdSymbol, "gamma", 103, 0x03B3, glyph(kCmmi10, 13)},
    {TexCmdSymbol, "delta", 100, 0x03B4, glyph(kCmmi10, 14)},
    {TexCmdSymbol, "epsilon", 101, 0x03B5, glyph(kCmmi10, 15)},
    {TexCmdSymbol, "zeta", 122, 0x03B6, glyph(kCmmi10, 16)},
    {TexCmdSymbol, "eta", 104, 0x03B7, glyph(kCmmi10, 17)},
    {TexCmdSymbol, "theta", 113, 0x03B8, glyph(kCmmi10, 18)},
    {TexCmdSymbol, "vartheta", 74, 0x03D1, glyph(kCmmi10, 35)},
    {TexCmdSymbol, "iota", 105, 0x03B9, glyph(kCmmi10, 19)},
    {TexCmdSymbol, "kappa", 107, 0x03BA, glyph(kCmmi10, 20)},
    {TexCmdSymbol, "lambda", 108, 0x03BB, glyph(kCmmi10, 21)},
    {TexCmdSymbol, "mu", 109, 0x03BC, glyph(kCmmi10, 22)},
    {TexCmdSymbol, "nu", 110, 0x03BD, glyph(kCmmi10, 23)},
    {TexCmdSymbol, "xi", 120, 0x03BE, glyph(kCmmi10, 24)},
    {TexCmdSymbol, "pi", 112, 0x03C0, glyph(kCmmi10, 25)},
    {TexCmdSymbol, "rho", 114, 0x03C1, glyph(kCmmi10, 26)},
    {TexCmdSymbol, "sigma", 115, 0x03C3, glyph(kCmmi10, 27)},
    {TexCmdSymbol, "varsigma", 86, 0x03C2, glyph(kCmmi10, 38)},
    {TexCmdSymbol, "tau", 116, 0x03C4, glyph(kCmmi10, 28)},
    {TexCmdSymbol, "upsilon", 117, 0x03C5, glyph(kCmmi10, 29)},
    {TexCmdSymbol, "phi", 102, 0x03C6, glyph(kCmmi10, 30)},
    {TexCmdSymbol, "chi", 99, 0x03C7, glyph(kCmmi10, 31)},
    {TexCmdSymbol, "psi", 121, 0x03C8, glyph(kCmmi10, 32)},
    {TexCmdSymbol, "omega", 119, 0x03C9, glyph(kCmmi10, 33)},
    {TexCmdSymbol, "Gamma", 71, 0x0393, glyph(kCmr10, 0)},
    {TexCmdSymbol, "Delta", 68, 0x0394, glyph(kCmr10, 1)},
    {TexCmdSymbol, "Theta", 81, 0x0398, glyph(kCmr10, 2)},
    {TexCmdSymbol, "Lambda", 76, 0x039B, glyph(kCmr10, 3)},
    {TexCmdSymbol, "Xi", 88, 0x039E, glyph(kCmr10, 4)},
    {TexCmdSymbol, "Pi", 80, 0x03A0, glyph(kCmr10, 5)},
    {TexCmdSymbol, "Sigma", 83, 0x03A3, glyph(kCmr10, 6)},
    {TexCmdSymbol, "Upsilon", 161, 0x03A5, glyph(kCmr10, 7)},
    {TexCmdSymbol, "Phi", 70, 0x03A6, glyph(kCmr10, 8)},
    {TexCmdSymbol, "Psi", 89, 0x03A8, glyph(kCmr10, 9)},
    {TexCmdSymbol, "Omega", 87, 0x03A9, glyph(kCmr10, 10)},
    {TexCmdSymbol, "forall", 34, 0x2200, glyph(kCmsy10, 56)},
    {TexCmdSymbol, "exists", 36, 0x2203, glyph(kCmsy10, 57)},
    {TexCmdSymbol, "ni", 39, 0x220B, glyph(kCmsy10, 51)},
    {TexCmdSymbol, "ast", 42, 0x2217, glyph(kCmsy10, 3)},
    {TexCmdSymbol, "cong", 64, 0x2245, 0},
    {TexCmdSymbol, "sim", 126, 0x007E, glyph(kCmsy10, 24)},
    {TexCmdSymbol, "leq", 163, 0x2264, glyph(kCmsy10, 20)},
    {TexCmdSymbol, "infty", 165, 0x221E, glyph(kCmsy10, 49)},
    {TexCmdSymbol, "clubsuit", 167, 0x2663, glyph(kCmsy10, 124)},
    {TexCmdSymbol, "diamondsuit", 168, 0x2666, glyph(kCmsy10, 125)},
    {TexCmdSymbol, "heartsuit", 169, 0x2665, glyph(kCmsy10, 126)},
    {TexCmdSymbol, "spadesuit", 170, 0x2660, glyph(kCmsy10, 127)},
    {TexCmdSymbol, "leftrightarrow", 171, 0x2194, glyph(kCmsy10, 36)},
    {TexCmdSymbol, "leftarrow", 172, 0x2190, glyph(kCmsy10, 32)},
    {TexCmdSymbol, "uparrow", 173, 0x2191, glyph(kCmsy10, 34)},
    {TexCmdSymbol, "rightarrow", 174, 0x2192, glyph(kCmsy10, 33)},
    {TexCmdSymbol, "downarrow", 175, 0x2193, glyph(kCmsy10, 35)},
    {TexCmdSymbol, "circ", 176, 0x00B0, 0},
    {TexCmdSymbol, "pm", 177, 0x00B1, glyph(kCmsy10, 6)},
    {TexCmdSymbol, "geq", 179, 0x2265, glyph(kCmsy10, 21)},
    {TexCmdSymbol, "propto", 181, 0x221D, glyph(kCmsy10, 47)},
    {TexCmdSymbol, "partial", 182, 0x2202, glyph(kCmmi10, 64)},
    {TexCmdSymbol, "bullet", 183, 0x2022, glyph(kCmsy10, 15)},
    {TexCmdSymbol, "div", 184, 0x00F7, glyph(kCmsy10, 4)},
    {TexCmdSymbol, "neq", 185, 0x2260, 0},
    {TexCmdSymbol, "equiv", 186, 0x2261, glyph(kCmsy10, 17)},
    {TexCmdSymbol, "approx", 187, 0x2248, glyph(kCmsy10, 25)},
    {TexCmdSymbol, "aleph", 192, 0x2135, glyph(kCmsy10, 64)},
    {TexCmdSymbol, "Im", 193, 0x2111, glyph(kCmsy10, 61)},
    {TexCmdSymbol, "Re", 194, 0x211C, glyph(kCmsy10, 60)},
    {TexCmdSymbol, "wp", 195, 0x2118, glyph(kCmmi10, 125)},
    {TexCmdSymbol, "otimes", 196, 0x2297, glyph(kCmsy10, 10)},
    {TexCmdSymbol, "oplus", 197, 0x2295, glyph(kCmsy10, 8)},
    {TexCmdSymbol, "oslash", 198, 0x2205, glyph(kCmsy10, 11)},
    {TexCmdSymbol, "cap", 199, 0x2229, glyph(kCmsy10, 92)},
    {TexCmdSymbol, "cup", 200, 0x222A, glyph(kCmsy10, 91)},
    {TexCmdSymbol, "supseteq", 202, 0x2287, glyph(kCmsy10, 19)},
    {TexCmdSymbol, "supset", 201, 0x2283, glyph(kCmsy10, 27)},
    {TexCmdSymbol, "subseteq", 205, 0x2286, glyph(kCmsy10, 18)},
    {TexCmdSymbol, "subset", 204, 0x2282, glyph(kCmsy10, 26)},
    {TexCmdSymbol, "int", 242, 0x222B, glyph(kCmsy10, 115)},
    {TexCmdSymbol, "in", 206, 0x2208, glyph(kCmsy10, 50)},
    {TexCmdSymbol, "o", 111, 0x00F8, 0},
    {TexCmdSymbol, "copyright", 211, 0x00A9, 0},
    {TexCmdSymbol, "0", 198, 0x00D8, glyph(kCmsy10, 59)},
    {TexCmdSymbol, "ldots", 188, 0x2026, 0},
    {TexCmdSymbol, "varpi", 118, 0x03D6, glyph(kCmmi10, 36)},
    {TexCmdSymbol, "times", 180, 0x00D7, glyph(kCmsy10, 2)},
    {TexCmdSymbol, "cdot", 215, 0x00B7, glyph(kCmsy10, 1)},
    {TexCmdSymbol, "vee", 218, 0x2228, glyph(kCmsy10, 95)},
    {TexCmdSymbol, "wedge", 217, 0x2227, glyph(kCmsy10, 94)},
    {TexCmdSymbol, "perp", 94, 0x22A5, glyph(kCmsy10, 63)},
    {TexCmdSymbol, "mid", 189, 0x007C, glyph(kCmsy10, 106)},
    {TexCmdSymbol, "Leftarrow", 220, 0x21D0, glyph(kCmsy10, 40)},
    {TexCmdSymbol, "Rightarrow", 222, 0x21D2, glyph(kCmsy10, 41)},
    {TexCmdSymbol, "Leftrightarrow", 219, 0x21D4, glyph(kCmsy10, 44)},
    {TexCmdSymbol, "Uparrow", 221, 0x21D1, glyph(kCmsy10, 42)},
    {TexCmdSymbol, "Downarrow", 223, 0x21D3, glyph(kCmsy10, 43)},
    {TexCmdSymbol, "prime", 162, 0x2032, glyph(kCmsy10, 48)},
    {TexCmdSymbol, "nabla", 209, 0x2207, glyph(kCmsy10, 114)},
    {TexCmdSymbol, "surd", 214, 0x221A, 0},
    {TexCmdSymbol, "angle", 208, 0x2220, 0},
    {TexCmdSymbol, "neg", 216, 0x00AC, glyph(kCmsy10, 58)},
    {TexCmdSymbol, "lceil", 233, 0x2308, glyph(kCmsy10, 100)},
    {TexCmdSymbol, "rceil", 249, 0x2309, glyph(kCmsy10, 101)},
    {TexCmdSymbol, "lfloor", 235, 0x230A, glyph(kCmsy10, 98)},
    {TexCmdSymbol, "rfloor", 251, 0x230B, glyph(kCmsy10, 99)},
    {TexCmdSymbol, "langle", 225, 0x27E8, glyph(kCmsy10, 104)},
    {TexCmdSymbol, "rangle", 241, 0x27E9, glyph(kCmsy10, 105)},
    // Terminator: recognised by its Symbol-font code, never by its (empty) name.
    {TexCmdSymbol, "", 255, 0, 0},
};

namespace {

// A constexpr string length, so the index below can be computed during compilation. The name must
// be NUL-terminated.
constexpr std::size_t nameLength(const char* name) {
  std::size_t n = 0;
  while (name[n] != 0) ++n;
  return n;
}

// Works in two steps. First it records each row's name length. Then, for each lead byte from 0 to
// 127, it scans every row and places the matching ones. The loops stop at kTexCommandCount, so the
// terminator row is never indexed.
constexpr TexCommandIndex buildCommandIndex() {
  TexCommandIndex index{};
  for (int row = 0; row < kTexCommandCount; ++row) {
    index.nameLength[row] = static_cast<unsigned char>(nameLength(texCommandTable[row].name));
  }
  // filled counts the slots used so far across all groups, so each group starts where the previous
  // one ended.
  int filled = 0;
  for (int lead = 0; lead < 128; ++lead) {
    // The group's start is recorded before its rows are placed; a lead byte with no names gets an
    // empty group whose start equals the next group's start.
    index.start[lead] = static_cast<unsigned char>(filled);
    const int groupStart = filled;
    for (int row = 0; row < kTexCommandCount; ++row) {
      if (static_cast<unsigned char>(texCommandTable[row].name[0]) != lead) continue;
      // Insertion by length, longest first; rows of equal length keep their table order.
      int at = filled++;
      // The strict comparison moves only strictly shorter names, so equal lengths stay in table
      // order. For example, the 'i' rows it, iota, infty, int, in end up as infty, iota, int, it,
      // in.
      while (at > groupStart &&
             index.nameLength[index.rows[at - 1]] < index.nameLength[row]) {
        // Shifts a shorter name one slot right to open room for the longer one.
        index.rows[at] = index.rows[at - 1];
        --at;
      }
      // Row numbers fit in unsigned char because there are 118 rows.
      index.rows[at] = static_cast<unsigned char>(row);
    }
  }
  // Closes the last group, because findTexCommand reads start[lead + 1] and a lead of 127 reads
  // this slot.
  index.start[128] = static_cast<unsigned char>(filled);
  return index;
}

}  // namespace

// Evaluated at compile time, so lookups need no initialisation when the program starts.
constexpr TexCommandIndex texCommandIndex = buildCommandIndex();
// Only rows whose lead byte is 0 to 127 are placed. A name beginning with a byte above 127 would
// leave start[128] short of 118 and stop compilation.
static_assert(texCommandIndex.start[128] == kTexCommandCount, "every name begins with an ASCII byte");

// Indexed by font number minus 1, so kCmmi10 (1) selects the first entry and kCmr10 (3) the last.
const char* const texFontNames[3] = {"zora_cmmi10", "zora_cmsy10", "zora_cmr10"};
// Fonts that carry positions 0..32 at 33..65 and position 127 at 66, because hosts cannot
// address the control-character positions of the TeX fonts directly.
const char* const texFontNamesShifted[3] = {"zorb_cmmi10", "zorb_cmsy10", "zorb_cmr10"};

}  // namespace zortex_legacy
