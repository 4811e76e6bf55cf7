/*
 * Dispatches the tool's commands and prints exactly one JSON object for each run, either a
 * command's result or a failure. runCommand records the command name for failures, checks the
 * arguments, gathers the label lines from TEXT arguments or a file, and then hands the label to
 * labelCommand or renderCommand. Those call runLabel with the queries they need and turn its
 * LabelOutcome into JSON. fail writes to standard error and prints the failure object, using the
 * command name shared through commandOfErrors. Only sheet, replay and LaTeX labels skip the label
 * checks and the FreeType registry.
 */
#include "commands.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "contact_sheet.h"
#include "image_output.h"
#include "json_writer.h"
#include "label_file.h"
#include "latex_commands.h"
#include "markup_fixture.h"
#include "painter.h"

namespace zorlabel {

namespace {

// Null for weights without a name, so writeItems prints the raw number instead.
const char* weightName(int weight) {
  if (weight == zortex::TexFontWeightNormal) return "normal";
  if (weight == zortex::TexFontWeightBold) return "bold";
  return nullptr;
}

// Null for angles without a name, so writeItems falls back to the raw number.
const char* angleName(int angle) {
  switch (angle) {
    case zortex::TexFontAngleNormal: return "normal";
    case zortex::TexFontAngleItalic: return "italic";
    case zortex::TexFontAngleSlanted: return "slanted";
    default: return nullptr;
  }
}

// These are the fields every label command's object opens with; "lines" counts the label's
// strings.
void writeCommon(JsonWriter& json, const std::string& command, const LabelSettings& label) {
  json.key("command").value(command);
  json.key("wide").value(label.wide);
  json.key("lines").value(static_cast<int>(label.lines.size()));
}

void writeWarnings(JsonWriter& json, const LabelOutcome& outcome) {
  json.key("warnings").beginArray();
  for (const std::string& warning : outcome.warnings) json.value(warning);
  json.endArray();
}

void writeRect(JsonWriter& json, const zortex::TexRect& r) {
  json.beginObject();
  json.key("top").value(r.top).key("left").value(r.left);
  json.key("bottom").value(r.bottom).key("right").value(r.right);
  json.endObject();
}

// Writes one object per drawn item: its text, its character codes as numbers, its position, its
// font, its colour (null when the item carries none) and ownsText.
void writeItems(JsonWriter& json, const std::vector<DrawItem>& items) {
  json.key("items").beginArray();
  for (const DrawItem& item : items) {
    json.beginObject();
    json.key("text").value(item.text);
    json.key("codes").beginArray();
    for (char32_t code : item.codes) json.value(static_cast<long long>(code));
    json.endArray();
    json.key("x").value(item.x).key("y").value(item.y);
    json.key("font").beginObject();
    json.key("name").value(item.fontName);
    json.key("size").value(item.pointSize);
    if (const char* w = weightName(item.weight)) {
      json.key("weight").value(w);
    } else {
      json.key("weight").value(item.weight);
    }
    if (const char* a = angleName(item.fontAngle)) {
      json.key("angle").value(a);
    } else {
      json.key("angle").value(item.fontAngle);
    }
    json.endObject();
    json.key("color");
    if (item.hasColor) {
      json.beginObject();
      json.key("red").value(item.red).key("green").value(item.green).key("blue").value(item.blue);
      json.endObject();
    } else {
      json.null();
    }
    json.key("ownsText").value(item.ownsText);
    json.endObject();
  }
  json.endArray();
}

// Writes the object as one line and flushes at once.
void print(const JsonWriter& json) {
  std::fputs(json.str().c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A label that needed a font it could not find has been measured with a substitute: report it
// as a failure rather than draw something the user did not ask for.
bool fontProblem(const LabelOutcome& outcome) {
  // An empty fontError means every requested font was found.
  if (outcome.fontError.empty()) return false;
  fail(kExitFailure, outcome.fontError);
  return true;
}

// Serves validate, extent and box, and treats any other name as package; runCommand sends render
// elsewhere.
int labelCommand(const Options& options, FontRegistry& registry) {
  const LabelSettings& label = options.label;
  JsonWriter json;
  json.beginObject();
  if (options.command == "validate") {
    LabelOutcome outcome = runLabel(registry, label, {LabelQuery::Validate});
    // Validation itself says only yes or no; the reasons are what measuring the label warns.
    if (outcome.result != 0) {
      // This second run happens only when validation fails, and its Extent warnings replace the
      // ones from validation.
      LabelOutcome measured = runLabel(registry, label, {LabelQuery::Extent});
      outcome.warnings = measured.warnings;
    }
    writeCommon(json, "validate", label);
    json.key("valid").value(outcome.result == 0);
    json.key("result").value(outcome.result);
    writeWarnings(json, outcome);
    // Where: the string (line) and the character in it (column) of each problem, from 1.
    json.key("problems").beginArray();
    for (const LabelProblem& problem : outcome.problems) {
      json.beginObject();
      json.key("line").value(problem.line).key("column").value(problem.column);
      json.key("reason").value(problem.reason);
      json.endObject();
    }
    json.endArray();
    json.endObject();
    print(json);
    // Validate is the one command here whose exit status follows the label's result; extent, box
    // and package return 0 even when `failed` is true.
    return outcome.result == 0 ? kExitOk : kExitFailure;
  }
  if (options.command == "extent") {
    LabelOutcome outcome = runLabel(registry, label, {LabelQuery::Extent});
    if (fontProblem(outcome)) return kExitFailure;
    writeCommon(json, "extent", label);
    json.key("failed").value(outcome.failed);
    json.key("angle").value(label.angle);
    json.key("extent");
    writeRect(json, outcome.extent);
    // The difference is taken in long long so that int extremes cannot overflow; for example right
    // 100 and left -20 give a width of 120.
    json.key("width").value(static_cast<long long>(outcome.extent.right) - outcome.extent.left);
    json.key("height").value(static_cast<long long>(outcome.extent.bottom) - outcome.extent.top);
    writeWarnings(json, outcome);
    json.endObject();
    print(json);
    return kExitOk;
  }
  if (options.command == "box") {
    LabelOutcome outcome = runLabel(registry, label, {LabelQuery::Box});
    if (fontProblem(outcome)) return kExitFailure;
    writeCommon(json, "box", label);
    json.key("failed").value(outcome.failed);
    json.key("angle").value(label.angle);
    json.key("margin").value(label.margin);
    json.key("corners").beginArray();
    // The four corners of the box, taken pairwise from xs and ys.
    for (int k = 0; k < 4; ++k) {
      json.beginObject().key("x").value(outcome.xs[k]).key("y").value(outcome.ys[k]).endObject();
    }
    json.endArray();
    writeWarnings(json, outcome);
    json.endObject();
    print(json);
    return kExitOk;
  }
  // package
  LabelOutcome outcome = runLabel(registry, label, {LabelQuery::Package});
  if (fontProblem(outcome)) return kExitFailure;
  writeCommon(json, "package", label);
  json.key("failed").value(outcome.failed);
  json.key("result").value(outcome.result);
  json.key("angle").value(label.angle);
  json.key("anchor").beginObject().key("x").value(label.anchorX).key("y").value(label.anchorY).endObject();
  writeItems(json, outcome.items);
  writeWarnings(json, outcome);
  json.endObject();
  print(json);
  return kExitOk;
}

int renderCommand(const Options& options, FontRegistry& registry) {
  ImageFormat format;
  // The output path is checked before any font work is done.
  if (options.output.empty()) return fail(kExitUsage, "render needs -o FILE (.png, .svg or .pdf)");
  if (!imageFormatForPath(options.output, format)) {
    return fail(kExitUsage, "cannot tell the format of " + options.output +
                                " (use a .png, .svg or .pdf suffix)");
  }
  LabelSettings label = options.label;
  int width;
  int height;
  // First where the label lies around an anchor at the origin, then the package placed so
  // that the extent sits on the canvas.
  LabelOutcome measured = runLabel(registry, label, {LabelQuery::Extent, LabelQuery::Box});
  if (fontProblem(measured)) return kExitFailure;
  const zortex::TexRect& e = measured.extent;
  // On a fixed canvas the anchor goes to the centre unless the user gave one; the extent is not
  // checked against the canvas size.
  if (options.canvasWidth > 0) {
    width = options.canvasWidth;
    height = options.canvasHeight;
    if (!options.anchorGiven) {
      label.anchorX = width / 2;
      label.anchorY = height / 2;
    }
  } else {
    // The canvas is the extent plus padding on both sides; for example left -30, right 70 and
    // padding 10 give 120, and the anchor at 10 - (-30) = 40 then puts the left edge at x = 10.
    const long long w = static_cast<long long>(e.right) - e.left + 2LL * options.padding;
    const long long h = static_cast<long long>(e.bottom) - e.top + 2LL * options.padding;
    // Oversized labels fail here, before any image is made.
    if (w > kMaxCanvasSide || h > kMaxCanvasSide) {
      return fail(kExitFailure, "label of " + std::to_string(w) + " x " + std::to_string(h) +
                                    " pixels is too large to render");
    }
    // At least one pixel, so an empty extent still gives a canvas.
    width = static_cast<int>(std::max(1LL, w));
    height = static_cast<int>(std::max(1LL, h));
    label.anchorX = options.padding - e.left;
    label.anchorY = options.padding - e.top;
  }
  // The measuring run has already reported any warnings.
  label.quiet = true;
  // This run lays out the label again around the moved anchor; font problems were already caught
  // on the measuring run.
  LabelOutcome drawn = runLabel(registry, label, {LabelQuery::Package});
  Painter painter(registry, label.dpi);
  std::string error;
  // The callback paints the background unless transparency was asked for, then the items rotated
  // by label.angle, and with drawBox the measured extent and corners drawn relative to the new
  // anchor.
  const bool written = writeImage(
      options.output, format, width, height, label.dpi,
      [&](cairo_t* cr) {
        if (!options.transparent) {
          cairo_set_source_rgb(cr, options.background[0], options.background[1],
                               options.background[2]);
          cairo_paint(cr);
        }
        painter.drawItems(cr, drawn.items, label.angle);
        if (options.drawBox) {
          Painter::drawExtent(cr, e, label.anchorX, label.anchorY);
          Painter::drawCorners(cr, measured.xs, measured.ys, label.anchorX, label.anchorY);
        }
      },
      error);
  if (!written) return fail(kExitFailure, error);
  JsonWriter json;
  json.beginObject();
  writeCommon(json, "render", label);
  json.key("output").value(options.output);
  json.key("format").value(imageFormatName(format));
  json.key("width").value(width).key("height").value(height);
  json.key("anchor").beginObject().key("x").value(label.anchorX).key("y").value(label.anchorY).endObject();
  // `failed`, the extent and the warnings all come from the measuring run.
  json.key("failed").value(measured.failed);
  json.key("extent");
  writeRect(json, e);
  json.key("items").value(static_cast<int>(drawn.items.size()));
  json.key("skippedItems").value(painter.skippedItems());
  writeWarnings(json, measured);
  json.endObject();
  print(json);
  return kExitOk;
}

}  // namespace

namespace {

// This function-local string is the state shared by setErrorCommand and fail; it exists from the
// first call on.
std::string& commandOfErrors() {
  static std::string command;
  return command;
}

}  // namespace

void setErrorCommand(const std::string& command) { commandOfErrors() = command; }

int fail(int status, const std::string& message) { return fail(status, message, std::string()); }

// The command is null while no name has been set, and "kind" appears only when it is non-empty.
int fail(int status, const std::string& message, const std::string& kind) {
  std::fprintf(stderr, "zorlabel: %s\n", message.c_str());
  JsonWriter json;
  json.beginObject();
  json.key("command");
  if (commandOfErrors().empty()) {
    json.null();
  } else {
    json.value(commandOfErrors());
  }
  json.key("error").value(message);
  if (!kind.empty()) json.key("kind").value(kind);
  json.key("status").value(status);
  json.endObject();
  print(json);
  return status;
}

namespace {

// Replays a markup fixture (its own metrics, no fonts): the counts, and each mismatch with the
// line as the label lays out now.
int replayCommand(const std::string& path) {
  // Replay reads only the fixture and needs no fonts or FreeType.
  std::ifstream in(path);
  if (!in) return fail(kExitFailure, "cannot read " + path);
  const FixtureReport report = replayMarkupFixture(in);
  JsonWriter json;
  json.beginObject();
  json.key("command").value("replay");
  json.key("cases").value(report.cases).key("runs").value(report.runs);
  json.key("mismatches").beginArray();
  for (const FixtureMismatch& m : report.mismatches) {
    json.beginObject();
    json.key("line").value(m.line).key("instance").value(m.instance);
    json.key("expected").value(m.expected).key("actual").value(m.actual);
    json.endObject();
  }
  json.endArray();
  json.key("errors").beginArray();
  for (const std::string& error : report.errors) json.value(error);
  json.endArray();
  json.endObject();
  print(json);
  // Any mismatch or any error makes the exit status 1.
  return report.mismatches.empty() && report.errors.empty() ? kExitOk : kExitFailure;
}

}  // namespace

int runCommand(const Options& options) {
  const std::string& command = options.command;
  // The name is set first, so even the usage failures below report this command.
  setErrorCommand(command);
  const bool labelCommandName = command == "validate" || command == "extent" ||
                                command == "box" || command == "package" || command == "render";
  // Sheet and replay skip the label checks; sheet's texts are picture paths, not label lines.
  if (command == "sheet") {
    if (!options.labelFile.empty()) return fail(kExitUsage, "sheet takes PNG pictures, not --file");
    if (options.output.empty()) return fail(kExitUsage, "sheet needs -o FILE.png");
    if (options.texts.empty()) return fail(kExitUsage, "sheet needs at least one PNG picture");
    FontRegistry registry;
    return makeContactSheet(registry, options);
  }
  if (command == "replay") {
    if (options.texts.size() != 1) return fail(kExitUsage, "replay needs one fixture file");
    return replayCommand(options.texts[0]);
  }
  if (!labelCommandName) {
    if (command.empty()) return fail(kExitUsage, "no command given (try zorlabel --help)");
    return fail(kExitUsage, "unknown command " + command + " (try zorlabel --help)");
  }
  LabelSettings label = options.label;
  // The TEXT arguments are taken first; a file can replace them only when there are none, since
  // giving both is a usage error.
  label.lines = options.texts;
  if (!options.labelFile.empty()) {
    if (!options.texts.empty()) {
      return fail(kExitUsage, "give the label as TEXT arguments or with --file, not both");
    }
    std::string error;
    if (!readLabelFile(options.labelFile, label.lines, error)) return fail(kExitFailure, error);
  }
  // This also catches a label file that held no lines.
  if (label.lines.empty()) return fail(kExitUsage, command + " needs the label text");
  // LaTeX labels leave before the label-text check and before FreeType starts.
  if (options.latex) return runLatexCommand(options, label.lines);
  std::string error;
  if (!checkLabelText(label, error)) return fail(kExitUsage, error);
  FontRegistry registry;
  if (!registry.ok()) return fail(kExitFailure, "FreeType could not be initialised");
  // The commands receive a copy of the options carrying the lines actually gathered.
  Options effective = options;
  effective.label = label;
  if (command == "render") return renderCommand(effective, registry);
  return labelCommand(effective, registry);
}

}  // namespace zorlabel
