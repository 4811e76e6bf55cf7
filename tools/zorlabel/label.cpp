/*
 * Runs a label through the zortex interpreter in its 8-bit or 16-bit instance and copies the
 * answers into the character-independent LabelOutcome. checkLabelText tries the same UTF-8
 * conversions that runLabel will make, so a caller can refuse text before running it. runLabel
 * picks the instance from settings.wide and hands off to the run template. That template converts
 * the lines and the family, builds one parser with its helpers and answers each query in turn on
 * it. Warnings, the failure flag and the font error are gathered once, after all queries.
 */
#include "label.h"

#include <zortex/parser.h>

#include "font_metrics.h"
#include "str_util.h"
#include "text_codec.h"
#include "warner.h"

namespace zorlabel {

namespace {

// Overloads chosen by the output string type, so the run template converts with one call for
// either instance.
bool convert(const std::string& utf8, std::string& out, std::string& error) {
  return utf8ToLatin1(utf8, out, error);
}

bool convert(const std::string& utf8, std::u16string& out, std::string& error) {
  return utf8ToUtf16(utf8, out, error);
}

template <class CharT, class String>
LabelOutcome run(FontRegistry& registry, const LabelSettings& settings,
                 const std::vector<LabelQuery>& queries) {
  using Parser = zortex::ZorTexParserTemplate<CharT, String>;
  using FontInfo = zortex::FontInfoTemplate<CharT, String>;
  using Package = zortex::TexPackageTemplate<CharT, String>;

  LabelOutcome outcome;
  // The interpreter wants mutable NUL-terminated lines that outlive the package.
  std::vector<String> lines(settings.lines.size());
  // The pointers aim into `lines`, which is not resized after they are taken, so they stay valid
  // for every query below.
  std::vector<CharT*> pointers;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string error;
    // The conversion result is not checked here: runLabel requires that checkLabelText accepted
    // the same text.
    convert(settings.lines[i], lines[i], error);
  }
  for (String& line : lines) pointers.push_back(&line[0]);
  // With no lines, the interpreter gets a null array and a count of zero.
  CharT** strings = pointers.empty() ? nullptr : pointers.data();
  const int count = static_cast<int>(pointers.size());

  StrUtil<CharT, String> strUtil;
  Warner<CharT> warner(settings.quiet ? nullptr : stderr);
  FontMetrics<CharT, String> metrics(registry, settings.dpi);
  Parser parser(&strUtil, &warner, settings.texSymbols);
  parser.SetHintMultiplier(settings.hintMultiplier);

  FontInfo font;
  std::string familyError;
  String family;
  convert(settings.family, family, familyError);
  font.setName(family);
  font.setSize(settings.pointSize);
  font.setWeight(settings.weight);
  font.setAngle(settings.fontAngle);

  // One flag is passed to every Extent, Box and Package query, and its value after the last query
  // is what outcome.failed reports.
  bool failed = false;
  for (LabelQuery query : queries) {
    switch (query) {
      case LabelQuery::Validate: {
        // outcome.result is written by both Validate and Package, so when both are asked, the one
        // later in the list wins.
        outcome.result = parser.ValidateStrings(strings, count);
        std::vector<zortex::TexMarkupProblem> problems;
        parser.LocateMarkupProblems(strings, count, &problems);
        for (const zortex::TexMarkupProblem& p : problems) {
          outcome.problems.push_back({p.line, p.column, p.reason});
        }
        break;
      }
      case LabelQuery::Extent:
        parser.GetZorTexExtent(&metrics, strings, count, settings.interpret, &font,
                               settings.horzAlign, settings.vertAlign, &failed, settings.angle,
                               &outcome.extent);
        break;
      case LabelQuery::Box:
        parser.GetZorTexRotatedBoundingRectangle(&metrics, strings, count, settings.interpret,
                                                 &font, settings.horzAlign, settings.vertAlign,
                                                 &failed, settings.angle, settings.margin,
                                                 outcome.xs, outcome.ys);
        break;
      case LabelQuery::Package: {
        zortex::TexReal_point3 anchor{settings.anchorX, settings.anchorY, 0.0};
        Package* package = nullptr;
        outcome.result = parser.CreateZorTexPackageForDrawing(
            strings, count, settings.interpret, &metrics, &font, settings.horzAlign,
            settings.vertAlign, &failed, settings.angle, &anchor, &package);
        // The package is a linked list through next. Every field, text included, is copied out
        // before DestroyZorTexPackage frees it, so the outcome holds no pointer into the package.
        for (Package* item = package; item; item = item->next) {
          DrawItem drawn;
          // A null text becomes an empty string, giving an item with no codes.
          String text = item->text ? String(item->text) : String();
          drawn.codes = codePoints(text);
          drawn.text = toUtf8(text);
          drawn.x = item->x;
          drawn.y = item->y;
          // Without fontInfo, the item keeps DrawItem's default font fields.
          if (item->fontInfo) {
            drawn.fontName = toUtf8(item->fontInfo->getName());
            drawn.pointSize = item->fontInfo->getPointSize();
            drawn.weight = item->fontInfo->getWeight();
            drawn.fontAngle = item->fontInfo->getAngle();
          }
          drawn.hasColor = item->hasColor;
          drawn.red = item->red;
          drawn.green = item->green;
          drawn.blue = item->blue;
          drawn.ownsText = item->ownsText;
          outcome.items.push_back(std::move(drawn));
        }
        parser.DestroyZorTexPackage(package);
        break;
      }
    }
  }
  outcome.failed = failed;
  outcome.warnings = warner.messages();
  outcome.fontError = metrics.error();
  return outcome;
}

}  // namespace

bool checkLabelText(const LabelSettings& settings, std::string& error) {
  // The family is checked together with the lines because run converts it the same way; the first
  // text that fails sets the error and stops the loop.
  std::vector<std::string> all = settings.lines;
  all.push_back(settings.family);
  for (const std::string& text : all) {
    std::string why;
    bool ok;
    if (settings.wide) {
      std::u16string out;
      ok = utf8ToUtf16(text, out, why);
    } else {
      std::string out;
      ok = utf8ToLatin1(text, out, why);
    }
    if (!ok) {
      error = why;
      return false;
    }
  }
  return true;
}

LabelOutcome runLabel(FontRegistry& registry, const LabelSettings& settings,
                      const std::vector<LabelQuery>& queries) {
  // The choice of instance here must match the one checkLabelText made from the same flag.
  if (settings.wide) return run<char16_t, std::u16string>(registry, settings, queries);
  return run<char, std::string>(registry, settings, queries);
}

}  // namespace zorlabel
