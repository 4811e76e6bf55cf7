/*
 * Typesets LaTeX lines with the library's LaTeXParser, takes the box from the resulting DVI and
 * lays out its glyphs and rules into a LatexLabel. The DVI goes back to the same parser through a
 * unique_ptr deleter, whichever way the function returns. Each failure leaves a message that names
 * the stage that refused: typesetting, font metrics, layout or bounds.
 */
#include "latex_label.h"

#include <memory>

namespace zorlabel {

namespace {

// Hands the parser's DVI back to it however the call ends.
struct DviRelease {
  // The parser that made the DVI, which must still exist when the deleter runs.
  zorlatex::LaTeXParser* parser;
  void operator()(zorlatex::DVI* dvi) const { parser->destroyDVI(dvi); }
};

}  // namespace

bool typesetLatexLabel(const std::vector<std::string>& lines, LatexLabel& label,
                       std::string& error, std::string* kind) {
  if (lines.empty()) {
    error = "no LaTeX text";
    return false;
  }
  // These pointers aim into the caller's strings, which stay alive through parse.
  std::vector<const unsigned char*> strings;
  for (const std::string& line : lines) {
    strings.push_back(reinterpret_cast<const unsigned char*>(line.c_str()));
  }
  zorlatex::LaTeXParser parser;
  zorlatex::DVI* raw = nullptr;
  const bool typeset = parser.parse(strings.data(), static_cast<int>(strings.size()), &raw);
  // The parser is declared before the unique_ptr, so the DVI is destroyed first while its parser
  // still exists; a null DVI never reaches the deleter.
  std::unique_ptr<zorlatex::DVI, DviRelease> dvi(raw, DviRelease{&parser});
  if (!typeset || !dvi || dvi->getLength() == 0) {
    const zorlatex::ParseFailure failure = parser.lastFailure();
    // A parse that reports no failure kind but yields no DVI, or an empty one, gets its own
    // message and leaves kind untouched.
    if (failure.kind == zorlatex::ParseFailureKind::None) {
      error = "LaTeX typeset the label into an empty DVI";
    } else {
      error = "LaTeX could not typeset the label: " + failure.message;
      if (kind != nullptr) *kind = zorlatex::parseFailureKindName(failure.kind);
    }
    return false;
  }
  label.extents = parser.getExtents(*dvi);
  if (!label.layout.layout(*dvi)) {
    // The first font without metrics is reported before the general layout messages.
    for (const zorlatex::GlyphFont& font : label.layout.fonts()) {
      if (!font.hasMetrics) {
        error = "no font metrics for " + font.name + " in the support tree";
        return false;
      }
    }
    // An empty layout and a partial one get different messages.
    error = label.layout.glyphs().empty() && label.layout.rules().empty()
                ? "the typeset label holds no page"
                : "the typeset label cannot be laid out whole (a virtual font lacks a character, "
                  "or the page holds more than the layout keeps)";
    return false;
  }
  if (!label.layout.hasReferencePoint()) {
    error = "the typeset label carries no bounds";
    return false;
  }
  return true;
}

}  // namespace zorlabel
