#ifndef ZOR_LATEX_DOCUMENT_H
#define ZOR_LATEX_DOCUMENT_H

#include <cstddef>
#include <string>

namespace zorlatex {

// The one-page document every request is typeset in: the body goes into box 0 behind a strut,
// and the closing special reports the box's width, height and depth for the extents reader.
extern const char kDocumentPrefix[];
extern const char kDocumentSuffix[];

// Longer documents are refused before the cache or the engine is involved.
constexpr std::size_t kMaxDocumentLength = 1300;

// The strings joined behind a single blank: one string as it stands, several as a vertical box
// of horizontal boxes. With `count` 1 or less only strings[0] is used. Every pointer used must
// be non-null.
std::string joinLabelStrings(const unsigned char* const* strings, int count);

// Display math "$$...$$" becomes inline math in display style; a backslash and the byte after it
// are copied together, so "\$" and "\\" are never part of a pair. A byte of 0x7F or above
// rejects the whole text, which then comes back empty.
std::string rewriteBodyText(const std::string& joined);

// Where the first byte of 0x7F or above stands: which string (from 0), which byte of it (from
// 0) and its value. False when every byte is below 0x7F. Reads `count` strings (at least one).
bool findByteOutsideAscii(const unsigned char* const* strings, int count, int* string,
                          std::size_t* offset, unsigned char* byte);

// The cache key of a request: the joined and rewritten strings (empty when rejected).
std::string makeBodyText(const unsigned char* const* strings, int count);

// What the engine reads: prefix, body, suffix.
std::string makeDocumentText(const std::string& body);

}  // namespace zorlatex

#endif
