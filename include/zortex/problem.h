#ifndef ZORTEX_PROBLEM_H
#define ZORTEX_PROBLEM_H

namespace zortex {

// A place where markup cannot be interpreted.
struct TexMarkupProblem {
  int line;            // which string of the call, counted from 1
  int column;          // the character where the offending token begins, counted from 1, in the
                       // text the string utility prepared for that line
  const char* reason;  // static text: "unmatched '}'", "unmatched '{'", "incomplete command",
                       // "unknown command" or "unreadable command argument"
};

}  // namespace zortex

#endif
