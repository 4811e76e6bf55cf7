#include <climits>
#include <cstdint>

#include "dvi/command_loop.h"
#include "zorlatex/dvi.h"

namespace zorlatex {

namespace {

// The receiver's events: characters are reported where they stand and never advance h (no font
// metrics are read, so their widths are unknown); a code given as one byte after put1, or as the
// opcode itself, goes to drawChar, every other code to drawWideChar.
class CallbackActions : public dvi::DviActions {
 public:
  explicit CallbackActions(DVICallbacks& receiver) : receiver_(receiver) {}

  bool character(dvi::DviRegisters& r, dvi::DviAction kind, std::uint32_t code) {
    if (kind == dvi::DviAction::OpcodeChar || kind == dvi::DviAction::PutChar1) {
      receiver_.drawChar(r.h, r.v, static_cast<unsigned char>(code));
    } else {
      receiver_.drawWideChar(r.h, r.v, code);
    }
    return true;
  }
  bool rule(const dvi::DviRegisters& r, int height, int width) {
    if (height > 0 && width > 0) receiver_.drawRule(r.h, r.v, height, width);
    return true;
  }
  bool beginPage(dvi::DviRegisters& r) {
    receiver_.beginPage(r.h, r.v);
    return true;
  }
  bool selectFont(int number) {
    receiver_.setFont(number);
    return true;
  }
  // A special longer than INT_MAX bytes cannot be reported with an int length.
  bool special(const dvi::DviRegisters&, const unsigned char* text, std::uint32_t length) {
    if (length > static_cast<std::uint32_t>(INT_MAX)) return false;
    receiver_.doSpecial(text, static_cast<int>(length));
    return true;
  }
  bool defineFont(int number, std::uint32_t, int scaledSize, int designSize,
                  const unsigned char* name, unsigned nameLength) {
    receiver_.makeFont(fontName_.assign(name, nameLength), number, scaledSize, designSize);
    return true;
  }

 private:
  DVICallbacks& receiver_;
  dvi::DviFontName fontName_;
};

}  // namespace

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
  unsigned char const* const data = dvi.getData();
  if (data == nullptr || dvi.getLength() == 0) return;

  dvi::DviReader reader(data, dvi.getLength());
  dvi::DviRegisters registers;
  dvi::DviStack stack;
  CallbackActions actions(callbacks_);
  dvi::runDviCommands(reader, registers, stack, actions);
}

}  // namespace zorlatex
