// The parser for 8-bit text.
#include <string>

#include "tex/parser.h"

namespace zortex {

template class ZorTexParserTemplate<char, std::string>;

}  // namespace zortex
