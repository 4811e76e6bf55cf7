#ifndef ZOR_PLATFORM_HOST_UTILS_H
#define ZOR_PLATFORM_HOST_UTILS_H

// What the library expects a host's utility library to provide: 16-bit string functions with
// C-library semantics, and the double-byte code-page questions of the 8-bit tokenizer.

#include <cstddef>

int utf16_strlen(const char16_t* text);
int utf16_strcmp(const char16_t* a, const char16_t* b);
char16_t* utf16_strcpy(char16_t* destination, const char16_t* source);
char16_t* utf16_strncpy(char16_t* destination, const char16_t* source, std::size_t n);
char16_t* utf16_strncat(char16_t* destination, const char16_t* source, std::size_t n);
int utf16_strncmp(const char16_t* a, const char16_t* b, std::size_t n);
// Letters compare without regard to case; `flags` is always 0.
int utf16_strnicmp(const char16_t* a, const char16_t* b, std::size_t n, int flags);
// Scans 16-bit text under an 8-bit scanf format; returns the number of values assigned.
int utf16_sscanf(const char16_t* text, const char* format, ...);
// Converts n bytes of 8-bit text to UTF-16 units; the destination has room for n units.
int lcp_to_utf16_n(char16_t* destination, int* n, const char* source, int sourceLength);

// Whether the process's LC_CTYPE code set is a double-byte one (Shift_JIS, GBK, GB18030, Big5,
// EUC-KR / UHC), and whether `byte` is a lead byte in it.
bool utIsMultiByteCharSet();
bool utIsMultiByteLead(unsigned char byte);
// Tests only: answer as if the code set were `codeset` (null returns to the locale's).
void utOverrideCodesetForTesting(const char* codeset);

#endif
