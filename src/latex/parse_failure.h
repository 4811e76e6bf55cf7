#ifndef ZOR_LATEX_PARSE_FAILURE_H
#define ZOR_LATEX_PARSE_FAILURE_H

#include <string>

#include "platform/tex_engine.h"
#include "zorlatex/latex_parser.h"

namespace zorlatex {

// What a host is told about a failed engine run: the engine's reason as one of the parse
// failure kinds, and for a TeX error TeX's own error line with the piece of the label where TeX
// stopped ("Undefined control sequence \alpa").
ParseFailure failureFromEngine(const tex_base::EngineFailure& failure);

// TeX's error line ("! Missing $ inserted.") and context lines ("l.1 ...\strut x^" and the rest
// of the line under it) as one line about the label.
std::string texErrorMessage(const std::string& errorLine, const std::string& context);

}  // namespace zorlatex

#endif
