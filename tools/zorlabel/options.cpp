/*
 * Turns the command line into an Options value: the first plain word before "--" is the command,
 * every other plain word and everything after "--" is a label text. Anything else is looked up
 * first among the flags, which take no value, then among the value options, whose value follows
 * '=' or is the next argument. Each table entry checks its value and stores it in Options; the
 * first unknown option or rejected value ends parsing with a message naming what was expected.
 * usageText holds the help printed for --help.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace zorlabel {

namespace {

// Rejects empty text, trailing characters, overflow (errno set), infinities, NaN and values
// outside [low, high], leaving out untouched on failure; "12pt" fails and "1e3" passes.
bool parseDouble(const std::string& text, double low, double high, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

// Base 10 only, so "0x10" stops at the x and fails; the range is checked on the long before
// narrowing, so the cast is exact for the ranges used here.
bool parseInt(const std::string& text, long low, long high, int& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

// Splits at the first separator: "3,4,5" gives "3" and "4,5", and the second half then fails to
// parse as a number.
bool parsePair(const std::string& text, char separator, std::string& first, std::string& second) {
  std::size_t at = text.find(separator);
  if (at == std::string::npos) return false;
  first = text.substr(0, at);
  second = text.substr(at + 1);
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" gives each pair divided by 255: "#FF8000" becomes 1, 128/255 ≈ 0.502 and 0. "none" or
// "transparent" only sets the flag and leaves the colour as it was.
bool parseBackground(const std::string& text, Options& o) {
  if (text == "none" || text == "transparent") {
    o.transparent = true;
    return true;
  }
  if (text == "white") {
    o.transparent = false;
    o.background[0] = o.background[1] = o.background[2] = 1;
    return true;
  }
  if (text.size() != 7 || text[0] != '#') return false;
  for (int k = 0; k < 3; ++k) {
    int hi = hexDigit(text[1 + 2 * k]);
    int lo = hexDigit(text[2 + 2 * k]);
    if (hi < 0 || lo < 0) return false;
    o.background[k] = (hi * 16 + lo) / 255.0;
  }
  o.transparent = false;
  return true;
}

struct ValueOption {
  const char* name;
  const char* what;  // for the error message
  std::function<bool(const std::string&, Options&)> apply;
};

struct FlagOption {
  const char* name;
  std::function<void(Options&)> apply;
};

// Built once on first use; parseOptions scans it in order and stops at the first matching name.
const std::vector<ValueOption>& valueOptions() {
  static const std::vector<ValueOption> table = {
      {"--font", "a font family", [](const std::string& v, Options& o) {
         // An empty family, as in "--font=", is rejected rather than stored.
         if (v.empty()) return false;
         o.label.family = v;
         return true;
       }},
      {"--size", "a point size from 0.1 to 2000",
       [](const std::string& v, Options& o) { return parseDouble(v, 0.1, 2000, o.label.pointSize); }},
      {"--angle", "an angle in degrees from -3600 to 3600",
       [](const std::string& v, Options& o) { return parseDouble(v, -3600, 3600, o.label.angle); }},
      {"--dpi", "a resolution from 10 to 2400",
       [](const std::string& v, Options& o) { return parseDouble(v, 10, 2400, o.label.dpi); }},
      {"--hint", "an integer multiplier from -1000 to 1000",
       [](const std::string& v, Options& o) { return parseInt(v, -1000, 1000, o.label.hintMultiplier); }},
      {"--margin", "a margin from -10000 to 10000",
       [](const std::string& v, Options& o) { return parseDouble(v, -10000, 10000, o.label.margin); }},
      {"--halign", "left, center or right", [](const std::string& v, Options& o) {
         static const struct { const char* name; zortex::TexTextHorzAlign value; } names[] = {
             {"left", zortex::TexHorzAlignLeft}, {"center", zortex::TexHorzAlignCenter},
             {"centre", zortex::TexHorzAlignCenter}, {"right", zortex::TexHorzAlignRight}};
         for (const auto& n : names) {
           if (v == n.name) {
             o.label.horzAlign = n.value;
             return true;
           }
         }
         return false;
       }},
      {"--valign", "top, cap, middle, baseline or bottom", [](const std::string& v, Options& o) {
         static const struct { const char* name; zortex::TexTextVertAlign value; } names[] = {
             {"top", zortex::TexVertAlignTop}, {"cap", zortex::TexVertAlignCap},
             {"middle", zortex::TexVertAlignMiddle}, {"baseline", zortex::TexVertAlignBaseline},
             {"bottom", zortex::TexVertAlignBottom}};
         for (const auto& n : names) {
           if (v == n.name) {
             o.label.vertAlign = n.value;
             return true;
           }
         }
         return false;
       }},
      {"--anchor", "X,Y in pixels", [](const std::string& v, Options& o) {
         std::string x, y;
         // The flag is set before the pair is parsed, but a bad pair fails the whole parse anyway.
         o.anchorGiven = true;
         return parsePair(v, ',', x, y) && parseDouble(x, -1e6, 1e6, o.label.anchorX) &&
                parseDouble(y, -1e6, 1e6, o.label.anchorY);
       }},
      {"--canvas", "WIDTHxHEIGHT in pixels", [](const std::string& v, Options& o) {
         // Only a lower-case x separates the two sizes: "800x600" passes and "800X600" fails.
         std::string w, h;
         return parsePair(v, 'x', w, h) && parseInt(w, 1, 16384, o.canvasWidth) &&
                parseInt(h, 1, 16384, o.canvasHeight);
       }},
      {"--padding", "pixels from 0 to 1000",
       [](const std::string& v, Options& o) { return parseInt(v, 0, 1000, o.padding); }},
      {"--background", "white, none or #RRGGBB", parseBackground},
      {"--columns", "a column count from 1 to 20",
       [](const std::string& v, Options& o) { return parseInt(v, 1, 20, o.columns); }},
      {"--file", "a file name or - for standard input", [](const std::string& v, Options& o) {
         // "-" is an ordinary non-empty value here, so "--file -" selects standard input by name.
         if (v.empty()) return false;
         o.labelFile = v;
         return true;
       }},
      {"--output", "a file name", [](const std::string& v, Options& o) {
         if (v.empty()) return false;
         o.output = v;
         return true;
       }},
  };
  return table;
}

const std::vector<FlagOption>& flagOptions() {
  // --italic and --slanted both set the font angle, so the last one given wins.
  static const std::vector<FlagOption> table = {
      {"--bold", [](Options& o) { o.label.weight = zortex::TexFontWeightBold; }},
      {"--italic", [](Options& o) { o.label.fontAngle = zortex::TexFontAngleItalic; }},
      {"--slanted", [](Options& o) { o.label.fontAngle = zortex::TexFontAngleSlanted; }},
      {"--tex-symbols", [](Options& o) { o.label.texSymbols = true; }},
      {"--literal", [](Options& o) { o.label.interpret = false; }},
      {"--wide", [](Options& o) { o.label.wide = true; }},
      {"--box", [](Options& o) { o.drawBox = true; }},
      {"--allow-missing", [](Options& o) { o.allowMissing = true; }},
      {"--latex", [](Options& o) { o.latex = true; }},
      {"--no-disk-cache", [](Options& o) { o.diskCache = false; }},
      {"--quiet", [](Options& o) { o.label.quiet = true; }},
      {"--help", [](Options& o) { o.help = true; }},
      {"--version", [](Options& o) { o.version = true; }},
  };
  return table;
}

}  // namespace

// Scanning starts at argv[1]; a null entry reads as an empty string and so counts as a plain word.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    // A lone "-" or any word not starting with '-' is plain. After "--" even the first plain word
    // is a text, so "zorlabel -- x" has no command.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (options.command.empty() && !optionsEnded) {
        options.command = arg;
      } else {
        options.texts.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Only these two short forms exist, and the "=value" form below needs a "--" name, so "-o=x"
    // stays unknown.
    if (arg == "-h") arg = "--help";
    if (arg == "-o") arg = "--output";
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    std::size_t eq = arg.find('=');
    // Splits at the first '=', so "--font=A=B" sets the family to "A=B".
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    bool known = false;
    for (const FlagOption& flag : flagOptions()) {
      if (name == flag.name) {
        // A flag given as --name=value is an error rather than an ignored value.
        if (hasValue) {
          error = "option " + name + " takes no value";
          return false;
        }
        flag.apply(options);
        known = true;
        break;
      }
    }
    if (known) continue;
    for (const ValueOption& option : valueOptions()) {
      if (name != option.name) continue;
      if (!hasValue) {
        if (i + 1 >= argc || !argv[i + 1]) {
          error = "option " + name + " needs " + option.what;
          return false;
        }
        // The next argument is taken whatever it looks like, so "--angle -45" works, while "--size
        // -3" is consumed and then rejected by its range.
        value = argv[++i];
      }
      if (!option.apply(value, options)) {
        error = "option " + name + " needs " + option.what + ", not \"" + value + "\"";
        return false;
      }
      known = true;
      break;
    }
    if (!known) {
      error = "unknown option " + name;
      // A label line such as "-1" or "-x" reads as an option; say how to pass it.
      if (arg.compare(0, 2, "--") != 0) {
        error += " (a text that begins with '-' goes after --, as in: zorlabel " +
                 (options.command.empty() ? std::string("extent") : options.command) + " -- " +
                 arg + ")";
      }
      return false;
    }
  }
  return true;
}

// A raw string literal with static storage, so the pointer stays valid for the whole program.
const char* usageText() {
  return R"(usage: zorlabel COMMAND [options] [--] TEXT...
       zorlabel COMMAND [options] --file FILE
       zorlabel --help | --version

Lays out labels written in the TeX-like label markup with libzorgraphics_util, measuring
with real fonts (FreeType, fontconfig). Each TEXT is one line of the label; a TEXT that
begins with '-' goes after "--". With --file, each line of FILE ("-": standard input) is one
line of the label instead.

commands
  validate         is the markup valid? (exit 1 when it is not; "problems" says where)
  extent           the axis-aligned extent of the (rotated) label around its anchor
  box              the four corners of the rotated box (widened by --margin)
  package          the positioned text runs to draw, with their fonts and colours
  render -o FILE   draw the label to FILE.png, FILE.svg or FILE.pdf
  replay FIXTURE.tsv                         replay a markup fixture (exit 1 on a mismatch)
  sheet -o FILE.png IMAGE.png[=CAPTION]...   lay PNG pictures out on a contact sheet
Every command prints one JSON object on standard output, failures included: then the
object has an "error" member with the reason (also printed on standard error).

label options
  --file FILE          the label's lines from FILE, one per line ("-": standard input)
  --font FAMILY        starting font family (fontconfig name; default serif)
  --size PT            starting point size (default 12)
  --bold, --italic, --slanted    starting weight and angle
  --halign left|center|right     (default left)
  --valign top|cap|middle|baseline|bottom   (default baseline)
  --angle DEG          rotation, counterclockwise (default 0)
  --anchor X,Y         anchor point of `package` (default 0,0) and of `render --canvas`
  --dpi N              layout units are pixels at N dots per inch (default 96)
  --hint N             multiplier of \fontsize numbers (default 1)
  --tex-symbols        draw symbol commands from the TeX fonts
  --literal            take the text literally, without markup
  --wide               use the 16-bit interpreter (Unicode text; symbols as Unicode)
  --margin M           margin of `box` (default 0)
  --quiet              do not print the interpreter's warnings (JSON still lists them)

render options
  -o, --output FILE    the picture to write; the suffix picks the format
  --box                also draw the extent (blue), the rotated box (orange), the anchor (red)
  --padding PX         room around the label when the canvas fits it (default 8)
  --canvas WxH         a fixed canvas instead; the label sits at --anchor (default: centre)
  --background white|none|#RRGGBB

LaTeX labels (extent, package and render)
  --latex              the texts are LaTeX strings, one per line, typeset by TeX through the
                       library; extent gives width, height and depth in scaled points and in
                       pixels at --dpi; package lists every character (font, size, code, h, v)
                       and rule in scaled points from the box's reference point (left end of
                       its baseline, v down); render draws them with the Type 1 outlines the
                       library names, turned by --angle, and --box adds the box (blue) and
                       reference point (red); it fails when a character cannot be drawn.
                       The texts are UTF-8: accented letters and text symbols (°, µ, £, §) come
                       out as TeX Live's latex sets them, Greek letters and math signs (α, ≤, −)
                       as math. Typeset labels are kept in $XDG_CACHE_HOME/zorgraphics (default
                       ~/.cache/zorgraphics), or where ZOR_TEX_CACHE_DIR says, for later runs.
  --allow-missing      render --latex draws the rest when some characters cannot be drawn
  --no-disk-cache      typeset every LaTeX label afresh and keep nothing on disk

sheet options
  --columns N          pictures per row (default 3)

other options
  -h, --help           this text
  --version            the tool's and the library's version

exit status: 0 done, 1 failure (font not found, file not writable, invalid markup for
validate, a LaTeX label that could not be typeset: its JSON gives the "kind" and the
"error"), 2 usage error. Markup that cannot be interpreted is drawn as literal text,
warned about on standard error and reported as "failed": true.
)";
}

}  // namespace zorlabel
