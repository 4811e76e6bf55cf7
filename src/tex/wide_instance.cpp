// The parser for 16-bit text.
#include <string>

#include "tex/parser.h"

namespace zortex {

template class ZorTexParserTemplate<char16_t, std::u16string>;

}  // namespace zortex
