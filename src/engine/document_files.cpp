#include "engine/document_files.h"

#include "engine/fork_protocol.h"
#include "engine/names.h"

namespace tex_base {

const char kPrimedBeginning[] = "\\nofiles \\documentclass{zorarticle} \\begin{document}";
const char kForkPrologueFile[] = ZOR_FORK_PROLOGUE_NAME ".tex";
// Both act at once in vertical mode and add nothing to the page; the line end is a space there,
// which vertical mode ignores.
const char kForkPrologueText[] = "\\pdfresettimer\\pdfsetrandomseed 1 \\relax\n";
const char kRequestFile[] = ZOR_FORK_REQUEST_NAME ".tex";

namespace {

const std::string::size_type kPrimedLength = sizeof kPrimedBeginning - 1;

// The primitive \input, by a name that label text cannot have redefined before it is read.
const char kReadPrologueAndRequest[] =
    "\\csname @@input\\endcsname " ZOR_FORK_PROLOGUE_NAME " \\csname @@input\\endcsname " ZOR_FORK_REQUEST_NAME
    " \n";

// Math in every style (text, script, scriptscript) with the alphabets labels use most: their
// fonts load once in the server instead of in every child. TeX numbers fonts in the order they
// load, so a DVI of the server numbers them differently from a cold run; nothing else differs.
const char kFontPreload[] =
    "{\\setbox0=\\hbox{$x^{x^{x}}\\mathbb{R}^{\\mathbb{R}^{\\mathbb{R}}}\\mathbf{x}^{\\mathbf{x}^{\\mathbf{x}}}"
    "\\mathcal{X}^{\\mathcal{X}}\\mathrm{d}\\sum\\int\\displaystyle\\sum\\int$\\textbf{x}\\textit{x}}}";

}  // namespace

bool splitPrimedDocument(const std::string& text, std::string* rest) {
  if (text.compare(0, kPrimedLength, kPrimedBeginning) != 0) return false;
  *rest = text.substr(kPrimedLength);
  return true;
}

std::string requestText(const std::string& rest) { return rest + "\n"; }

std::vector<DocumentFile> coldDocumentFiles(const std::string& text) {
  std::string rest;
  if (!splitPrimedDocument(text, &rest)) return {{kDocumentFileName, text}};
  return {
      {kDocumentFileName, std::string(kPrimedBeginning) + "\n" + kReadPrologueAndRequest},
      {kForkPrologueFile, kForkPrologueText},
      {kRequestFile, requestText(rest)},
  };
}

std::string forkServerDocument() {
  return std::string(kPrimedBeginning) + "\n" + kFontPreload + kReadPrologueAndRequest;
}

}  // namespace tex_base
