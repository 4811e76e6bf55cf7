// The smallest host: validates two labels with the installed library.
#include <cstdio>
#include <cstring>

#include <zorlatex/zorlatex.h>
#include <zortex/zortex.h>

namespace {

// Hands each line back unchanged, finds a character with strchr and counts only blank and tab as
// space.
class StrUtil : public zortex::TexStrUtilTemplate<char, std::string> {
 public:
  const char* prepareString(const char* line) override { return line; }
  char* findChar(const char* text, int ch) override { return const_cast<char*>(std::strchr(text, ch)); }
  int isSpace(int ch) override { return ch == ' ' || ch == '\t'; }
};

// Every message goes to stderr, and the format is printed as plain text next to its arguments
// rather than applied to them, so no argument is ever read through a format; the reason-and-text
// form drops the format entirely.
class Warner : public zortex::WarnerTemplate<char> {
 public:
  void warn(const char* message) override { std::fprintf(stderr, "%s\n", message); }
  void warnWithText(const char* format, const char* text) override {
    std::fprintf(stderr, "%s (%s)\n", format, text);
  }
  void warnWithReasonAndText(const char*, const char* reason, const char* text) override {
    std::fprintf(stderr, "%s: %s\n", reason, text);
  }
};

}  // namespace

int main() {
  StrUtil strUtil;
  Warner warner;
  zortex::ZorTexParser parser(&strUtil, &warner, false);
  char good[] = "x^{2} + \\alpha";
  char bad[] = "{unclosed";
  char* goodLines[] = {good};
  char* badLines[] = {bad};
  // Both results go straight into the printed line, so the caller of this program sees what the
  // installed validator says about a well-formed label and about one with an unclosed brace.
  int valid = parser.ValidateStrings(goodLines, 1);
  int invalid = parser.ValidateStrings(badLines, 1);
  // Typesetting needs the installed support tree, found beside the installed library.
  zorlatex::LaTeXParser latex;
  const unsigned char* latexLines[] = {reinterpret_cast<const unsigned char*>("$x^2$")};
  zorlatex::DVI* dvi = nullptr;
  bool typeset = latex.parse(latexLines, 1, &dvi);
  // Extents are asked for only after a successful parse; a right edge above 65536 prints as
  // wide=1, otherwise 0.
  int width = typeset ? latex.getExtents(*dvi).right : 0;
  latex.destroyDVI(dvi);
  std::printf("version=%s built=%s valid=%d invalid=%d typeset=%d wide=%d\n", zorgraphics_util_version,
              zorgraphics_util_build_date, valid, invalid, typeset ? 1 : 0, width > 65536 ? 1 : 0);
  return 0;
}
