#ifndef ZORLATEX_DVI_COMMAND_LOOP_H
#define ZORLATEX_DVI_COMMAND_LOOP_H

#include <cstdint>

#include "dvi/dvi_opcodes.h"
#include "dvi/dvi_reader.h"
#include "dvi/dvi_state.h"

namespace zorlatex {
namespace dvi {

// What a reader of DVI commands does with them. The loop below decodes every command, keeps the
// registers and the stack, and hands each event to a set of actions. A set derives from this
// class and hides the members it cares about; the loop is a template over the set, so each one
// gets a loop of its own without a virtual call per command. Every member but `scale` answers
// whether reading goes on.
//
// Registers are passed by reference where an action may move them: a character's width is the
// action's business (the interpreter of the library's interface never advances h for one, the
// glyph walker advances by the font's width, a virtual font's character runs a packet).
struct DviActions {
  // set_char_0..127, set1..4, put1..4; `kind` tells which (OpcodeChar, SetChar, PutChar1,
  // PutChar).
  bool character(DviRegisters&, DviAction /*kind*/, std::uint32_t /*code*/) { return true; }
  // set_rule and put_rule with their scaled sides; the loop moves h for set_rule afterwards.
  bool rule(const DviRegisters&, int /*height*/, int /*width*/) { return true; }
  // bop: h and v are 0 and the stack is empty; the action may move h and v. The loop then
  // sets w, x, y and z to 0.
  bool beginPage(DviRegisters&) { return true; }
  bool endPage(const DviRegisters&) { return true; }
  bool selectFont(int /*number*/) { return true; }
  // `text` lies inside the bytes being read and holds `length` bytes, not NUL-terminated.
  bool special(const DviRegisters&, const unsigned char* /*text*/, std::uint32_t /*length*/) {
    return true;
  }
  // fnt_def: the area and name bytes in place, a + l of them.
  bool defineFont(int /*number*/, std::uint32_t /*checksum*/, int /*scaledSize*/,
                  int /*designSize*/, const unsigned char* /*name*/, unsigned /*nameLength*/) {
    return true;
  }
  bool preamble() { return true; }
  // Movement amounts and rule sides as they are used: a DVI gives them in DVI units, a virtual
  // font's packet in fractions of the font's size.
  int scale(int amount) const { return amount; }
};

// Reads commands from `reader` until a post or post_post command, until an action says stop, or
// until a command does not fit in the remaining bytes (damage ends reading quietly, with no event
// for the cut command). A push on a full stack and a pop on an empty one change nothing; register
// arithmetic wraps around modulo 2^32.
template <class Actions>
void runDviCommands(DviReader& reader, DviRegisters& r, DviStack& stack, Actions& actions) {
  while (const unsigned char* const opcode = reader.take(1)) {
    const unsigned op = *opcode;
    // Characters dominate every real file; they bypass the table.
    if (op < 128) {
      if (!actions.character(r, DviAction::OpcodeChar, op)) return;
      continue;
    }

    const DviOpcodeInfo& info = kDviOpcodes[op];
    const unsigned char* const params = reader.take(info.fixedBytes);
    if (params == nullptr) return;
    const std::uint32_t lead = bigEndianUnsigned(params, info.paramBytes);
    const int signedLead = info.sign == DviSign::Signed ? bigEndianSigned(params, info.paramBytes)
                                                        : asSigned32(lead);

    switch (info.action) {
      case DviAction::OpcodeChar:  // handled above
        break;
      case DviAction::SetChar:
      case DviAction::PutChar1:
      case DviAction::PutChar:
        if (!actions.character(r, info.action, lead)) return;
        break;
      case DviAction::SetRule:
      case DviAction::PutRule: {
        const int height = actions.scale(signedLead);
        const int width = actions.scale(bigEndianSigned(params + 4, 4));
        if (!actions.rule(r, height, width)) return;
        if (info.action == DviAction::SetRule) r.h = wrapAdd(r.h, width);
        break;
      }
      case DviAction::Nop:
      case DviAction::Undefined:
        break;
      case DviAction::EndPage:
        if (!actions.endPage(r)) return;
        break;
      case DviAction::BeginPage:
        r.h = 0;
        r.v = 0;
        stack.clear();
        if (!actions.beginPage(r)) return;
        r.w = r.x = r.y = r.z = 0;
        break;
      case DviAction::Push:
        stack.push(r);
        break;
      case DviAction::Pop:
        stack.pop(r);
        break;
      case DviAction::Right:
      case DviAction::W:
      case DviAction::X:
      case DviAction::Down:
      case DviAction::Y:
      case DviAction::Z:
        applyMovement(r, info.action, actions.scale(signedLead));
        break;
      case DviAction::W0:
      case DviAction::X0:
      case DviAction::Y0:
      case DviAction::Z0:
        applyMovement(r, info.action, 0);
        break;
      case DviAction::FontNum:
        if (!actions.selectFont(static_cast<int>(op) - 171)) return;
        break;
      case DviAction::Font:
        if (!actions.selectFont(signedLead)) return;
        break;
      case DviAction::Special: {
        const unsigned char* const text = reader.take(lead);
        if (text == nullptr) return;
        if (!actions.special(r, text, lead)) return;
        break;
      }
      case DviAction::FontDef: {
        const unsigned char* const rest = params + info.paramBytes;  // c[4] s[4] d[4] a[1] l[1]
        const unsigned nameLength = static_cast<unsigned>(rest[12]) + rest[13];
        const unsigned char* const name = reader.take(nameLength);
        if (name == nullptr) return;
        if (!actions.defineFont(signedLead, bigEndianUnsigned(rest, 4),
                                bigEndianSigned(rest + 4, 4), bigEndianSigned(rest + 8, 4), name,
                                nameLength)) {
          return;
        }
        break;
      }
      case DviAction::Preamble:
        if (!actions.preamble()) return;
        if (reader.take(params[13]) == nullptr) return;  // the comment, after i num den mag k
        break;
      case DviAction::Post:
      case DviAction::PostPost:
        return;
    }
  }
}

}  // namespace dvi
}  // namespace zorlatex

#endif
