// 16-bit string functions with the semantics of their C-library namesakes, for the wide
// instance of the markup interpreter.

#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/host_utils.h"

namespace {

// Units compare as unsigned values, as strcmp compares bytes as unsigned char.
int unitDifference(char16_t a, char16_t b) { return static_cast<int>(a) - static_cast<int>(b); }

char16_t foldAscii(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// A unit outside ASCII stands for a character no 8-bit format can mean. It becomes a C1 control
// byte that the format does not contain: no narrowed ASCII unit and no literal of the format
// equals it, and no locale's tables count it as white space or as part of a number.
char foreignUnitByte(const char* format) {
  for (unsigned candidate = 0x80; candidate <= 0x9F; ++candidate) {
    if (std::strchr(format, static_cast<int>(static_cast<char>(candidate))) == nullptr) {
      return static_cast<char>(candidate);
    }
  }
  return static_cast<char>(0x80);
}

constexpr char16_t kReplacementCharacter = 0xFFFD;

}  // namespace

int utf16_strlen(const char16_t* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

int utf16_strcmp(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return unitDifference(*a, *b);
}

char16_t* utf16_strcpy(char16_t* destination, const char16_t* source) {
  char16_t* out = destination;
  while ((*out++ = *source++) != 0) {
  }
  return destination;
}

char16_t* utf16_strncpy(char16_t* destination, const char16_t* source, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && source[i] != 0; ++i) destination[i] = source[i];
  for (; i < n; ++i) destination[i] = 0;
  return destination;
}

char16_t* utf16_strncat(char16_t* destination, const char16_t* source, std::size_t n) {
  char16_t* out = destination;
  while (*out != 0) ++out;
  for (std::size_t i = 0; i < n && source[i] != 0; ++i) *out++ = source[i];
  *out = 0;
  return destination;
}

int utf16_strncmp(const char16_t* a, const char16_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return unitDifference(a[i], b[i]);
    if (a[i] == 0) break;
  }
  return 0;
}

// Only ASCII letters fold: the names compared this way (colour names) are ASCII, and a full
// Unicode case mapping would need tables the library has no other use for.
int utf16_strnicmp(const char16_t* a, const char16_t* b, std::size_t n, int /*flags*/) {
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t fa = foldAscii(a[i]);
    const char16_t fb = foldAscii(b[i]);
    if (fa != fb) return unitDifference(fa, fb);
    if (fa == 0) break;
  }
  return 0;
}

// The text is narrowed once and handed to the C library's scanner, so the work is linear in the
// text's length; callers that scan inside long lines hand over only the part the format can
// reach. Short texts (every markup argument) are narrowed on the stack.
int utf16_sscanf(const char16_t* text, const char* format, ...) {
  constexpr std::size_t kInlineBytes = 256;
  char inlineBuffer[kInlineBytes];
  std::string heapBuffer;
  const std::size_t length = static_cast<std::size_t>(utf16_strlen(text));
  char* narrow = inlineBuffer;
  if (length >= kInlineBytes) {
    heapBuffer.resize(length);
    narrow = &heapBuffer[0];
  }
  const char foreign = foreignUnitByte(format);
  for (std::size_t i = 0; i < length; ++i) {
    narrow[i] = text[i] <= 0x7F ? static_cast<char>(text[i]) : foreign;
  }
  narrow[length] = 0;
  va_list args;
  va_start(args, format);
  const int assigned = std::vsscanf(narrow, format, args);
  va_end(args);
  return assigned;
}

// Decodes in the process's current code set. A byte sequence that does not decode becomes one
// replacement character per byte, so the result never has more units than the source has bytes
// except where a character outside the basic plane needs a surrogate pair, which its four or more
// bytes always make room for.
int lcp_to_utf16_n(char16_t* destination, int* n, const char* source, int sourceLength) {
  if (destination == nullptr || n == nullptr || source == nullptr || *n < 0 || sourceLength < 0) {
    if (n != nullptr) *n = 0;
    return -1;
  }
  const int capacity = *n;
  int written = 0;
  int consumed = 0;
  std::mbstate_t state{};
  while (consumed < sourceLength && written < capacity) {
    const unsigned char byte = static_cast<unsigned char>(source[consumed]);
    if (byte < 0x80) {
      // Every code set the library meets is ASCII-compatible in this range; no decoder needed.
      destination[written++] = byte;
      ++consumed;
      state = std::mbstate_t{};
      continue;
    }
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, source + consumed,
                                          static_cast<std::size_t>(sourceLength - consumed), &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0) {
      destination[written++] = kReplacementCharacter;
      ++consumed;
      state = std::mbstate_t{};
      continue;
    }
    const unsigned long code = static_cast<unsigned long>(wide);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      destination[written++] = kReplacementCharacter;
    } else if (code > 0xFFFF) {
      if (capacity - written < 2) break;
      const unsigned long offset = code - 0x10000;
      destination[written++] = static_cast<char16_t>(0xD800 + (offset >> 10));
      destination[written++] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    } else {
      destination[written++] = static_cast<char16_t>(code);
    }
    consumed += static_cast<int>(used);
  }
  *n = written;
  return written;
}
