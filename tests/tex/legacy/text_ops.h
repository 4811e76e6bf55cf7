#ifndef ZOR_TEX_LEGACY_TEXT_OPS_H
#define ZOR_TEX_LEGACY_TEXT_OPS_H

#include "tex/legacy/prelude.h"

// The string operations the interpreter needs, for each character type: the C library for
// 8-bit text, the host's utf16_* functions for 16-bit text.

#include <strings.h>

#include <cstddef>
#include <cstring>

#include "platform/host_utils.h"

namespace zortex_legacy {

template <class CharT>
struct TexTextOps;
// Each specialisation provides (all on NUL-terminated text):
//   static std::size_t length(const CharT* s);                       // strlen
//   static int compare(const CharT* a, const CharT* b);               // strcmp
//   static void copy(CharT* dst, const CharT* src);                   // strcpy
//   static void copyN(CharT* dst, const CharT* src, std::size_t n);   // strncpy
//   static void appendN(CharT* dst, const CharT* src, std::size_t n); // strncat
//   static void widen(CharT* dst, const char* src, std::size_t n);    // n ASCII bytes -> n units, terminated
// and, for the tokenizer:
//   static int compareN(const CharT* a, const CharT* b, std::size_t n);        // strncmp
//   static int compareNoCaseN(const CharT* a, const CharT* b, std::size_t n);  // strncasecmp

template <>
struct TexTextOps<char> {
  static std::size_t length(const char* s) { return std::strlen(s); }
  static int compare(const char* a, const char* b) { return std::strcmp(a, b); }
  static void copy(char* dst, const char* src) { std::strcpy(dst, src); }
  static void copyN(char* dst, const char* src, std::size_t n) { std::strncpy(dst, src, n); }
  static void appendN(char* dst, const char* src, std::size_t n) { std::strncat(dst, src, n); }
  static void widen(char* dst, const char* src, std::size_t n) {
    std::memcpy(dst, src, n);
    dst[n] = 0;
  }
  static int compareN(const char* a, const char* b, std::size_t n) { return std::strncmp(a, b, n); }
  static int compareNoCaseN(const char* a, const char* b, std::size_t n) {
    return ::strncasecmp(a, b, n);
  }
};

template <>
struct TexTextOps<char16_t> {
  static std::size_t length(const char16_t* s) { return static_cast<std::size_t>(utf16_strlen(s)); }
  static int compare(const char16_t* a, const char16_t* b) { return utf16_strcmp(a, b); }
  static void copy(char16_t* dst, const char16_t* src) { utf16_strcpy(dst, src); }
  static void copyN(char16_t* dst, const char16_t* src, std::size_t n) { utf16_strncpy(dst, src, n); }
  static void appendN(char16_t* dst, const char16_t* src, std::size_t n) { utf16_strncat(dst, src, n); }
  // The conversion's own count is not needed: the destination is terminated after n units
  // whatever it reports, and the names widened here are ASCII (one unit per byte).
  static void widen(char16_t* dst, const char* src, std::size_t n) {
    int room = static_cast<int>(n);
    const int written = lcp_to_utf16_n(dst, &room, src, static_cast<int>(n));
    for (int i = written < 0 ? 0 : written; i < static_cast<int>(n); ++i) dst[i] = 0;
    dst[n] = 0;
  }
  static int compareN(const char16_t* a, const char16_t* b, std::size_t n) {
    return utf16_strncmp(a, b, n);
  }
  static int compareNoCaseN(const char16_t* a, const char16_t* b, std::size_t n) {
    return utf16_strnicmp(a, b, n, 0);
  }
};

}  // namespace zortex_legacy

#endif
