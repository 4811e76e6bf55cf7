#include <climits>
#include <cstdint>

#include "dvi/dvi_opcodes.h"
#include "dvi/dvi_reader.h"
#include "dvi/dvi_state.h"
#include "zorlatex/dvi.h"

namespace zorlatex {

DVIParser::DVIParser(DVICallbacks& callbacks) : callbacks_(callbacks) {}

// One forward pass over the bytes; everything the interpretation needs lives in this call, so
// concurrent calls share nothing.
//
// Damaged input is expected and never read beyond the buffer:
// - a command whose opcode, fixed parameters or variable text (special, font name, preamble
//   comment) do not fit in the remaining bytes ends processing quietly, with no event for it;
// - a push on a full stack (170 levels) and a pop on an empty one are ignored;
// - font names longer than 255 bytes are cut to 255 (the cursor still moves past all of them);
// - register arithmetic wraps around modulo 2^32;
// - a special longer than INT_MAX bytes cannot be reported as an int length and ends processing.
void DVIParser::process(DVI const& dvi) {
  using namespace dvi;

  unsigned char const* const data = dvi.getData();
  if (data == nullptr || dvi.getLength() == 0) return;

  DviReader reader(data, dvi.getLength());
  DviRegisters r;
  DviStack stack;
  DviFontName fontName;
  DVICallbacks& receiver = callbacks_;

  while (unsigned char const* const opcode = reader.take(1)) {
    unsigned const op = *opcode;
    // Characters dominate every real file; they bypass the table.
    if (op < 128) {
      receiver.drawChar(r.h, r.v, static_cast<unsigned char>(op));
      continue;
    }

    DviOpcodeInfo const& info = kDviOpcodes[op];
    unsigned char const* const params = reader.take(info.fixedBytes);
    if (params == nullptr) return;
    std::uint32_t const lead = bigEndianUnsigned(params, info.paramBytes);
    int const signedLead = info.sign == DviSign::Signed ? bigEndianSigned(params, info.paramBytes)
                                                        : asSigned32(lead);

    switch (info.action) {
      case DviAction::OpcodeChar:
        receiver.drawChar(r.h, r.v, static_cast<unsigned char>(op));
        break;
      case DviAction::SetChar:
      case DviAction::PutChar:
        receiver.drawWideChar(r.h, r.v, lead);
        break;
      case DviAction::PutChar1:
        receiver.drawChar(r.h, r.v, static_cast<unsigned char>(lead));
        break;
      case DviAction::SetRule:
      case DviAction::PutRule: {
        int const height = signedLead;
        int const width = bigEndianSigned(params + 4, 4);
        if (height > 0 && width > 0) receiver.drawRule(r.h, r.v, height, width);
        if (info.action == DviAction::SetRule) r.h = wrapAdd(r.h, width);
        break;
      }
      case DviAction::Nop:
      case DviAction::EndPage:
      case DviAction::Undefined:
        break;
      case DviAction::BeginPage:
        r.h = 0;
        r.v = 0;
        stack.clear();
        receiver.beginPage(r.h, r.v);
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
      case DviAction::W0:
      case DviAction::X:
      case DviAction::X0:
      case DviAction::Down:
      case DviAction::Y:
      case DviAction::Y0:
      case DviAction::Z:
      case DviAction::Z0:
        applyMovement(r, info.action, signedLead);
        break;
      case DviAction::FontNum:
        receiver.setFont(static_cast<int>(op) - 171);
        break;
      case DviAction::Font:
        receiver.setFont(signedLead);
        break;
      case DviAction::Special: {
        if (lead > static_cast<std::uint32_t>(INT_MAX)) return;
        unsigned char const* const text = reader.take(lead);
        if (text == nullptr) return;
        receiver.doSpecial(text, static_cast<int>(lead));
        break;
      }
      case DviAction::FontDef: {
        unsigned char const* const rest = params + info.paramBytes;  // c[4] s[4] d[4] a[1] l[1]
        int const scaledSize = bigEndianSigned(rest + 4, 4);
        int const designSize = bigEndianSigned(rest + 8, 4);
        unsigned const nameLength = static_cast<unsigned>(rest[12]) + rest[13];
        unsigned char const* const name = reader.take(nameLength);
        if (name == nullptr) return;
        receiver.makeFont(fontName.assign(name, nameLength), signedLead, scaledSize, designSize);
        break;
      }
      case DviAction::Preamble: {
        unsigned const commentLength = params[13];  // after i[1] num[4] den[4] mag[4]
        if (reader.take(commentLength) == nullptr) return;
        break;
      }
      case DviAction::Post:
      case DviAction::PostPost:
        return;
    }
  }
}

}  // namespace zorlatex
