#ifndef ZOR_TEX_TEXT_OPS_H
#define ZOR_TEX_TEXT_OPS_H

// The string operations the interpreter needs, for each character type: the C library for
// 8-bit text, the host's utf16_* functions for 16-bit text.

#include <cstddef>

namespace zortex {

template <class CharT>
struct TexTextOps;
// Each specialisation provides (all on NUL-terminated text):
//   static std::size_t length(const CharT* s);                       // strlen
//   static int compare(const CharT* a, const CharT* b);               // strcmp
//   static void copy(CharT* dst, const CharT* src);                   // strcpy
//   static void copyN(CharT* dst, const CharT* src, std::size_t n);   // strncpy
//   static void appendN(CharT* dst, const CharT* src, std::size_t n); // strncat
//   static void widen(CharT* dst, const char* src, std::size_t n);    // n ASCII bytes -> n units, terminated

}  // namespace zortex

#endif
