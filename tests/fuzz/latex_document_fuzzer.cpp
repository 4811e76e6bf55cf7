// The LaTeX document builder over arbitrary label strings (one per input line): joining, the
// "$$" rewriting and the assembly of the document must agree with one another for every input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "latex/document.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<unsigned char>> storage;
  for (auto& piece : zorfuzz::splitPieces(data, size, '\n')) {
    piece.push_back(0);
    storage.push_back(std::move(piece));
  }
  std::vector<const unsigned char*> strings;
  for (const auto& s : storage) strings.push_back(s.data());
  const int count = static_cast<int>(strings.size());

  const std::string joined = zorlatex::joinLabelStrings(strings.data(), count);
  const std::string body = zorlatex::rewriteBodyText(joined);
  check(zorlatex::makeBodyText(strings.data(), count) == body);
  // A text is rejected (and comes back empty) exactly when it holds a byte of 0x7F or above;
  // an accepted one keeps the leading blank of the join.
  bool high = false;
  for (unsigned char c : joined) high = high || c >= 0x7F;
  check(body.empty() == high);
  check(body.empty() || body[0] == ' ');
  for (unsigned char c : body) check(c < 0x7F);

  const std::string document = zorlatex::makeDocumentText(body);
  const std::string prefix(zorlatex::kDocumentPrefix);
  const std::string suffix(zorlatex::kDocumentSuffix);
  check(document.size() == prefix.size() + body.size() + suffix.size());
  check(document.compare(0, prefix.size(), prefix) == 0);
  check(document.compare(prefix.size(), body.size(), body) == 0);
  check(document.compare(prefix.size() + body.size(), suffix.size(), suffix) == 0);

  // A single string also goes through the one-string form of the join.
  const std::string single = zorlatex::joinLabelStrings(strings.data(), 1);
  check(single.size() == 1 + std::strlen(reinterpret_cast<const char*>(strings[0])));
  return 0;
}
