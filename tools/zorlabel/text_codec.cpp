/*
 * Validates and converts text between UTF-8 and the interpreter's ISO-8859-1 and BMP-only UTF-16
 * forms, and back again. decodeUtf8 is the one validator: both narrowing conversions decode first
 * and then reject code points their target cannot hold, so an error names either a byte offset or
 * a code point. The way back to UTF-8 never fails, because appendUtf8 substitutes U+FFFD for
 * anything it cannot encode.
 */
#include "text_codec.h"

#include <cstdio>

namespace zorlabel {

namespace {

std::string describeByteError(const char* what, std::size_t offset) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s at byte %zu", what, offset);
  return buffer;
}

std::string describeCodePoint(const char* what, char32_t cp) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "character U+%04X %s", static_cast<unsigned>(cp), what);
  return buffer;
}

}  // namespace

bool decodeUtf8(const std::string& text, std::vector<char32_t>& out, std::string& error) {
  out.clear();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t minimum;
    // Leads C0 and C1 could only start overlong two-byte forms, and F5..FF would exceed U+10FFFF.
    // Those bytes, and stray continuation bytes 80..BF, fall to the error branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
      minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
      minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
      minimum = 0x10000;
    } else {
      error = describeByteError("invalid UTF-8 lead byte", i);
      return false;
    }
    // The sequence needs `extra` bytes after i. For example, a three-byte lead at the next-to-last
    // byte has n - i = 2 and extra = 2, so it is reported as truncated.
    if (n - i <= static_cast<std::size_t>(extra)) {
      error = describeByteError("truncated UTF-8 sequence", i);
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      const unsigned char trail = static_cast<unsigned char>(text[i + k]);
      if ((trail & 0xC0) != 0x80) {
        error = describeByteError("invalid UTF-8 continuation byte", i + k);
        return false;
      }
      // Each continuation byte adds six bits. E2 82 AC builds 0x2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (trail & 0x3F);
    }
    // This catches overlong forms the lead ranges cannot, such as E0 80 80 decoding to 0, below
    // the 0x800 minimum. It also rejects surrogates and F4 sequences above U+10FFFF.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      error = describeByteError("invalid UTF-8 sequence", i);
      return false;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

bool utf8ToLatin1(const std::string& text, std::string& out, std::string& error) {
  std::vector<char32_t> cps;
  if (!decodeUtf8(text, cps, error)) return false;
  out.clear();
  for (char32_t cp : cps) {
    // On failure, `out` keeps the characters converted before the failing one.
    if (cp > 0xFF) {
      error = describeCodePoint("is not in ISO-8859-1 (use --wide)", cp);
      return false;
    }
    out.push_back(static_cast<char>(static_cast<unsigned char>(cp)));
  }
  return true;
}

bool utf8ToUtf16(const std::string& text, std::u16string& out, std::string& error) {
  std::vector<char32_t> cps;
  if (!decodeUtf8(text, cps, error)) return false;
  out.clear();
  for (char32_t cp : cps) {
    if (cp > 0xFFFF) {
      error = describeCodePoint("is outside the Basic Multilingual Plane", cp);
      return false;
    }
    // decodeUtf8 has already rejected surrogates, so each unit here is one whole character.
    out.push_back(static_cast<char16_t>(cp));
  }
  return true;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::vector<char32_t> codePoints(const std::string& latin1) {
  std::vector<char32_t> out;
  out.reserve(latin1.size());
  // Casting through unsigned char keeps bytes above 127 as U+0080..U+00FF rather than as negative
  // values.
  for (char c : latin1) out.push_back(static_cast<unsigned char>(c));
  return out;
}

std::vector<char32_t> codePoints(const std::u16string& units) {
  // Units pass through unchanged, so a lone surrogate unit stays a surrogate code point here,
  // unlike in toUtf8.
  return std::vector<char32_t>(units.begin(), units.end());
}

std::string toUtf8(const std::string& latin1) {
  std::string out;
  for (char c : latin1) appendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string toUtf8(const std::u16string& units) {
  std::string out;
  for (char16_t u : units) appendUtf8(out, u);
  return out;
}

std::string toUtf8(const char* latin1) { return latin1 ? toUtf8(std::string(latin1)) : std::string(); }

std::string toUtf8(const char16_t* units) {
  return units ? toUtf8(std::u16string(units)) : std::string();
}

}  // namespace zorlabel
