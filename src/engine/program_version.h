#ifndef ZOR_ENGINE_PROGRAM_VERSION_H
#define ZOR_ENGINE_PROGRAM_VERSION_H

#include <string>

namespace tex_base {

// The first line `program --version` prints (for pdfTeX: "pdfTeX 3.141592653-2.6-1.40.24 (TeX
// Live 2022/Debian)"), asked once per program and process, in an empty environment; "" when the
// program cannot be run or prints nothing. A failure is not remembered.
std::string programVersionLine(const std::string& program);

}  // namespace tex_base

#endif
