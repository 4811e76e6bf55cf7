#ifndef ZORLATEX_LATEX_PARSER_H
#define ZORLATEX_LATEX_PARSER_H

#include <string>

#include "zorlatex/dvi.h"
#include "zortex/export.h"

namespace zorlatex {

// Size of a typeset box in scaled points, reference point at the origin.
struct Extents {
  int top;     // minus the height
  int left;    // always 0
  int bottom;  // the depth
  int right;   // the width, at least 2
};

// Why a parse gave no DVI.
enum class ParseFailureKind {
  None,                // the last parse succeeded (or none has run)
  BadArguments,        // no strings, a null string or no place for the result
  ByteOutsideAscii,    // a byte of 0x7F or above (convert UTF-8 with utf8ToLatex first)
  TooLong,             // the document would be longer than 1300 bytes
  TeXError,            // TeX found the text wrong
  Timeout,             // TeX ran out of time
  ResourceLimit,       // TeX's output or a kernel limit grew past its bound
  EngineUnavailable,   // pdfTeX is missing or could not be started
  SandboxUnavailable,  // the kernel cannot confine pdfTeX and the settings demand it
  Environment,         // the support tree, the disk or the output could not be used
};

struct ParseFailure {
  ParseFailureKind kind;
  std::string message;  // one line, for a person
};

// The kind's name as written above ("TeXError"), for hosts that report it.
ZOR_API const char* parseFailureKindName(ParseFailureKind kind);

// Typesets LaTeX label strings with TeX; results are cached process-wide under one lock.
class ZOR_API LaTeXParser {
 public:
  LaTeXParser();
  virtual ~LaTeXParser();

  bool parse(const unsigned char** strings, int count, DVI** out);
  void destroyDVI(DVI* dvi);
  Extents getExtents(const DVI& dvi);

  // Why this object's last parse failed; kind None after a success or before any parse. A
  // failure answered from the cache has the kind and message of the run that failed.
  ParseFailure lastFailure() const;
};

}  // namespace zorlatex

#endif
