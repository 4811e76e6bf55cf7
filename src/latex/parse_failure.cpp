#include "latex/parse_failure.h"

#include <cctype>
#include <cstddef>
#include <system_error>

namespace zorlatex {

namespace {

struct KindName {
  ParseFailureKind kind;
  const char* name;
};

const KindName kKindNames[] = {
    {ParseFailureKind::None, "None"},
    {ParseFailureKind::BadArguments, "BadArguments"},
    {ParseFailureKind::ByteOutsideAscii, "ByteOutsideAscii"},
    {ParseFailureKind::TooLong, "TooLong"},
    {ParseFailureKind::TeXError, "TeXError"},
    {ParseFailureKind::Timeout, "Timeout"},
    {ParseFailureKind::ResourceLimit, "ResourceLimit"},
    {ParseFailureKind::EngineUnavailable, "EngineUnavailable"},
    {ParseFailureKind::SandboxUnavailable, "SandboxUnavailable"},
    {ParseFailureKind::Environment, "Environment"},
};

struct EngineKindRow {
  tex_base::EngineFailureKind engine;
  ParseFailureKind kind;
  const char* fallbackMessage;  // when the engine gave none
};

const EngineKindRow kEngineKinds[] = {
    {tex_base::EngineFailureKind::kTeXError, ParseFailureKind::TeXError, "TeX reported an error"},
    {tex_base::EngineFailureKind::kTimeout, ParseFailureKind::Timeout, "TeX ran out of time"},
    {tex_base::EngineFailureKind::kOutputLimit, ParseFailureKind::ResourceLimit,
     "TeX wrote more than a label may"},
    {tex_base::EngineFailureKind::kResourceLimit, ParseFailureKind::ResourceLimit,
     "TeX was ended by a resource limit"},
    {tex_base::EngineFailureKind::kProgramUnavailable, ParseFailureKind::EngineUnavailable,
     "pdfTeX could not be run"},
    {tex_base::EngineFailureKind::kSandboxUnavailable, ParseFailureKind::SandboxUnavailable,
     "the kernel cannot confine pdfTeX"},
    {tex_base::EngineFailureKind::kStagingFailed, ParseFailureKind::Environment,
     "the TeX support tree could not be staged"},
    {tex_base::EngineFailureKind::kOutputUnreadable, ParseFailureKind::Environment,
     "TeX's output could not be read"},
    {tex_base::EngineFailureKind::kBadDocument, ParseFailureKind::Environment,
     "the engine could not use the document"},
};

// What the document puts before the label's text, up to where the text starts, and what
// follows it: a context that reaches past these lies outside the label.
const char kLabelStart[] = "\\strut ";
const char kLabelEnd[] = "}\\topskip 0pt";
const char kUndefinedControlSequence[] = "Undefined control sequence";
// TeX shows at most about half a line before the error point; a piece longer than this is cut
// at its front.
const std::size_t kLongestPiece = 40;

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// The text before the error point from the context line "l.N <text>", or false when the
// context has no such line.
bool textBeforeErrorPoint(const std::string& context, std::string* before) {
  std::size_t start = 0;
  while (start < context.size()) {
    std::size_t end = context.find('\n', start);
    if (end == std::string::npos) end = context.size();
    const std::string line = context.substr(start, end - start);
    if (line.size() > 2 && line[0] == 'l' && line[1] == '.' &&
        std::isdigit(static_cast<unsigned char>(line[2]))) {
      std::size_t at = 2;
      while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
      if (at < line.size() && line[at] == ' ') ++at;
      std::string text = line.substr(at);
      // TeX marks a context it shortened at its front with three dots.
      if (text.compare(0, 3, "...") == 0) text.erase(0, 3);
      *before = withoutTrailingBlanks(text);
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The control sequence at the end of the context's top line, which is where TeX shows an
// undefined one also when it was met inside an argument ("<argument> \alpa"); empty when
// that line ends in none.
std::string lastControlSequenceOfTopLine(const std::string& context) {
  const std::string top = withoutTrailingBlanks(context.substr(0, context.find('\n')));
  const std::size_t backslash = top.rfind('\\');
  if (backslash == std::string::npos || backslash + 1 >= top.size()) return std::string();
  std::size_t end = backslash + 1;
  while (end < top.size() && std::isalpha(static_cast<unsigned char>(top[end]))) ++end;
  if (end == backslash + 1) end = backslash + 2;
  // Only a name that ends the line is the one TeX points at.
  return end == top.size() ? top.substr(backslash) : std::string();
}

}  // namespace

const char* parseFailureKindName(ParseFailureKind kind) {
  for (const KindName& row : kKindNames) {
    if (row.kind == kind) return row.name;
  }
  return "Unknown";
}

std::string texErrorMessage(const std::string& errorLine, const std::string& context) {
  std::string error = withoutTrailingBlanks(errorLine);
  if (error.compare(0, 2, "! ") == 0) error.erase(0, 2);
  if (!error.empty() && error.back() == '.') error.pop_back();
  if (error.empty()) error = "TeX reported an error";

  if (error == kUndefinedControlSequence) {
    const std::string name = lastControlSequenceOfTopLine(context);
    if (!name.empty()) return error + " " + name;
  }
  std::string before;
  if (!textBeforeErrorPoint(context, &before)) return error;
  const std::size_t labelStart = before.rfind(kLabelStart);
  std::string piece = labelStart == std::string::npos ? before : before.substr(labelStart + sizeof kLabelStart - 1);
  // The body's own leading blank, which every label has.
  if (labelStart != std::string::npos && !piece.empty() && piece[0] == ' ') piece.erase(0, 1);
  // Stopped in what the document adds after the label: the label left something open.
  if (piece.find(kLabelEnd) != std::string::npos || piece.find("\\end{document}") != std::string::npos) {
    return error + " at the end of the label";
  }
  if (piece.empty()) return error + " at the start of the label";
  if (error == kUndefinedControlSequence) {
    const std::size_t backslash = piece.rfind('\\');
    if (backslash != std::string::npos) return error + " " + piece.substr(backslash);
  }
  if (piece.size() > kLongestPiece) piece = "..." + piece.substr(piece.size() - kLongestPiece);
  return error + " after \"" + piece + "\"";
}

ParseFailure failureFromEngine(const tex_base::EngineFailure& failure) {
  for (const EngineKindRow& row : kEngineKinds) {
    if (row.engine != failure.kind) continue;
    std::string message = failure.message.empty() ? std::string(row.fallbackMessage) : failure.message;
    if (row.kind == ParseFailureKind::TeXError && !failure.context.empty()) {
      message = texErrorMessage(message, failure.context);
    } else if (row.kind == ParseFailureKind::TeXError) {
      message = texErrorMessage(message, std::string());
    }
    if (failure.error != 0) {
      message += " (" + std::error_code(failure.error, std::generic_category()).message() + ")";
    }
    return ParseFailure{row.kind, message};
  }
  return ParseFailure{ParseFailureKind::Environment,
                      failure.message.empty() ? "the engine failed without saying why" : failure.message};
}

}  // namespace zorlatex
