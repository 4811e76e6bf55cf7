#ifndef ZORLABEL_TEXT_CODEC_H
#define ZORLABEL_TEXT_CODEC_H

// Conversions between the command line's UTF-8 and the two character types the interpreter
// works in: 8-bit text is ISO-8859-1 (one byte per character, as the interpreter measures it),
// 16-bit text is UTF-16 restricted to the Basic Multilingual Plane (the interpreter treats every
// unit as one character, so a surrogate pair would be measured as two broken halves).

#include <cstdint>
#include <string>
#include <vector>

namespace zorlabel {

// Decodes UTF-8 into code points. Returns false (with a message in `error`) on malformed input:
// overlong forms, surrogates, values above U+10FFFF, truncated sequences.
bool decodeUtf8(const std::string& text, std::vector<char32_t>& out, std::string& error);

// UTF-8 -> ISO-8859-1; fails on characters above U+00FF.
bool utf8ToLatin1(const std::string& text, std::string& out, std::string& error);

// UTF-8 -> UTF-16; fails on characters outside the Basic Multilingual Plane.
bool utf8ToUtf16(const std::string& text, std::u16string& out, std::string& error);

void appendUtf8(std::string& out, char32_t codePoint);

// Code points of interpreter text: bytes as ISO-8859-1, units as themselves.
std::vector<char32_t> codePoints(const std::string& latin1);
std::vector<char32_t> codePoints(const std::u16string& units);

// Interpreter text back to UTF-8 for messages and JSON; lone surrogate units become U+FFFD.
std::string toUtf8(const std::string& latin1);
std::string toUtf8(const std::u16string& units);
std::string toUtf8(const char* latin1);
std::string toUtf8(const char16_t* units);

}  // namespace zorlabel

#endif
