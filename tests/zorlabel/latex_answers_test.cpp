// zorlabel --latex as a user meets it: a label that cannot be typeset is answered with the
// failure's kind and message; UTF-8 labels typeset as the LaTeX they stand for; typeset labels
// are kept in the user's cache directory unless --no-disk-cache.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/run_tool.h"

using zorlabel_test::JsonReader;
using zorlabel_test::JsonValue;
using zorlabel_test::runTool;
using zorlabel_test::TempDir;
using zorlabel_test::ToolRun;

namespace {

// Parses the tool's standard output as JSON. If parsing throws, the error is recorded as a
// non-fatal failure, with both output streams attached, and a default-constructed value is
// returned so the caller's checks still run and fail on it.
JsonValue answer(const ToolRun& run) {
  try {
    return JsonReader::parse(run.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << " in: " << run.out << " stderr: " << run.err;
    return {};
  }
}

// Sets an environment variable of this process (and so of the tool it starts) while it lives.
class ScopedVariable {
 public:
  // The old value is copied into old_ before anything changes, because the pointer getenv returns
  // need not stay valid once setenv or unsetenv has run. A null value means the variable is
  // removed while this object lives.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old, hadOld_ = true;
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  // Puts back the earlier value, or removes the variable if it had none. Scopes naming the same
  // variable must therefore be destroyed in reverse order of creation, which block scoping gives.
  ~ScopedVariable() {
    if (hadOld_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the caller's pointer is kept, so the name must outlive this object; the literals used
  // here do.
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

// lstat does not follow links, so a symlink to a directory does not count. The permission bits
// must be exactly 0700, with no group or other access.
bool isPrivateDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700;
}

// Every case must exit with status 1 and print an object with exactly the keys command, error,
// kind and status, in that order. The command key echoes the subcommand, and the error only has to
// contain reasonPart.
TEST(LatexAnswers, FailureObjectNamesTheKindAndTheReason) {
  struct Case {
    std::vector<std::string> args;
    const char* kind;
    const char* reasonPart;
  };
  // The cases are a control sequence TeX stops on, a 1400-character label over the 1300 limit, a
  // bad byte in the second line of a package run (offset 1 counts within that line), and valid
  // UTF-8 with no LaTeX equivalent.
  const Case cases[] = {
      {{"extent", "--latex", "--no-disk-cache", "$\\alpa$"}, "TeXError", "LaTeX could not typeset the label: "},
      {{"extent", "--latex", "--no-disk-cache", std::string(1400, 'x')}, "TooLong", "over the limit of 1300"},
      {{"package", "--latex", "--no-disk-cache", "ok", "a\xC3"}, "Utf8", "line 2: invalid UTF-8: byte 0xC3 at offset 1"},
      {{"extent", "--latex", "--no-disk-cache", "\xE4\xB8\xAD"}, "Utf8", "U+4E2D at offset 0 has no LaTeX equivalent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(1, run.status);
    const JsonValue v = answer(run);
    ASSERT_EQ(v.type, JsonValue::Type::Object);
    EXPECT_EQ((std::vector<std::string>{"command", "error", "kind", "status"}), v.keyOrder);
    EXPECT_EQ(c.args[0], v["command"].string);
    EXPECT_EQ(c.kind, v["kind"].string);
    EXPECT_NE(std::string::npos, v["error"].string.find(c.reasonPart)) << v["error"].string;
    EXPECT_EQ(1, v["status"].number);
  }
}

TEST(LatexAnswers, Utf8LabelTypesetsAsTheLatexItStandsFor) {
  struct Case {
    std::string utf8;
    std::string latex;
  };
  // Each literal is split after a \x escape because the C, 5 or 3 that follows is a hex digit and
  // would otherwise be read as part of the escape.
  const Case cases[] = {
      {"Temperature [\xC2\xB0" "C]", "Temperature [\\textdegree C]"},
      {"5 \xC2\xB5m", "5 \\textmu m"},
      {"caf\xC3\xA9 \xC2\xA3" "5 \xC2\xA7" "3", "caf\\'e \\pounds 5 \\S 3"},
      {"\xCE\xB1 = 0.05", "$\\alpha$ = 0.05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latex);
    // Both runs use --no-disk-cache, so neither can be answered from a cache entry the other one
    // wrote. The two typesettings must agree on the extents and on every glyph's font, code and
    // position.
    const ToolRun fromUtf8 = runTool({"package", "--latex", "--no-disk-cache", c.utf8});
    const ToolRun fromLatex = runTool({"package", "--latex", "--no-disk-cache", c.latex});
    ASSERT_EQ(0, fromUtf8.status) << fromUtf8.out << fromUtf8.err;
    ASSERT_EQ(0, fromLatex.status) << fromLatex.out << fromLatex.err;
    const JsonValue a = answer(fromUtf8);
    const JsonValue b = answer(fromLatex);
    EXPECT_EQ(b["width"].number, a["width"].number);
    EXPECT_EQ(b["height"].number, a["height"].number);
    EXPECT_EQ(b["depth"].number, a["depth"].number);
    ASSERT_EQ(b["glyphs"].array.size(), a["glyphs"].array.size());
    for (std::size_t i = 0; i < a["glyphs"].array.size(); ++i) {
      EXPECT_EQ(b["glyphs"][i]["font"].string, a["glyphs"][i]["font"].string);
      EXPECT_EQ(b["glyphs"][i]["code"].number, a["glyphs"][i]["code"].number);
      EXPECT_EQ(b["glyphs"][i]["h"].number, a["glyphs"][i]["h"].number);
      EXPECT_EQ(b["glyphs"][i]["v"].number, a["glyphs"][i]["v"].number);
    }
  }
}

// Tests the order in which the cache directory is chosen: ZOR_TEX_CACHE_DIR as given, else an
// absolute XDG_CACHE_HOME, else HOME/.cache. The last two get a zorgraphics subdirectory, and each
// directory made must be private.
TEST(LatexAnswers, TypesetLabelsAreKeptInTheUsersCacheUnlessTurnedOff) {
  TempDir home;
  const std::string xdg = home.file("xdg-cache");
  // Removes the setting for the whole test so that the first two blocks fall back to the
  // environment. The third block's own ScopedVariable restores this unset state when it ends.
  ScopedVariable noSetting("ZOR_TEX_CACHE_DIR", nullptr);
  {
    ScopedVariable xdgHome("XDG_CACHE_HOME", xdg.c_str());
    // The run with --no-disk-cache must leave nothing behind; only the run after it, without the
    // flag, may create the directory.
    EXPECT_EQ(0, runTool({"extent", "--latex", "--no-disk-cache", "kept nowhere"}).status);
    EXPECT_FALSE(isPrivateDirectory(xdg + "/zorgraphics"));
    EXPECT_EQ(0, runTool({"extent", "--latex", "kept in the XDG cache"}).status);
    EXPECT_TRUE(isPrivateDirectory(xdg + "/zorgraphics"));
  }
  {
    // A relative XDG_CACHE_HOME is passed over, and the run falls back to HOME.
    ScopedVariable xdgHome("XDG_CACHE_HOME", "relative/is/ignored");
    ScopedVariable homeDir("HOME", home.path().c_str());
    EXPECT_EQ(0, runTool({"extent", "--latex", "kept in ~/.cache"}).status);
    EXPECT_TRUE(isPrivateDirectory(home.file(".cache/zorgraphics")));
  }
  {
    const std::string chosen = home.file("chosen");
    ScopedVariable setting("ZOR_TEX_CACHE_DIR", chosen.c_str());
    // XDG_CACHE_HOME points at a usable place here, so finding no zorgraphics directory under it
    // shows that the setting takes precedence.
    ScopedVariable xdgHome("XDG_CACHE_HOME", home.file("unused").c_str());
    EXPECT_EQ(0, runTool({"extent", "--latex", "kept where the setting says"}).status);
    EXPECT_TRUE(isPrivateDirectory(chosen));
    EXPECT_FALSE(isPrivateDirectory(home.file("unused/zorgraphics")));
  }
}

}  // namespace
