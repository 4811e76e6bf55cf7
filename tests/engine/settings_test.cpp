// The engine's settings: defaults, and what the environment may change.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "engine/settings.h"

namespace {

using std::chrono::milliseconds;

// Seconds become milliseconds, and any fraction of a millisecond counts as a whole one: 1.0006 s
// is 1000.6 ms and gives 1001, and 0.0001 s gives 1. Values must be above 0 and at most 3600, so
// "3601" and "1e9" fall back. Null, empty, blank, negative, non-numeric, suffixed, NaN and
// infinite texts also give the fallback.
TEST(EngineSettingsTest, TimeoutSettingInSeconds) {
  const milliseconds fallback(10000);
  struct Case {
    const char* text;
    long long expected;
  };
  const Case cases[] = {
      {"2", 2000},     {"0.25", 250},   {"1.0006", 1001}, {"3600", 3600000}, {"0.0001", 1},
      {nullptr, 10000}, {"", 10000},     {"0", 10000},     {"-1", 10000},     {"abc", 10000},
      {"5s", 10000},   {" ", 10000},    {"3601", 10000},  {"1e9", 10000},    {"nan", 10000},
      {"inf", 10000},  {"-inf", 10000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tex_base::parseTimeoutSetting(c.text, fallback).count(), c.expected)
        << (c.text == nullptr ? "(null)" : c.text);
  }
}

// Only an absolute path replaces the fallback. A bare name, a "./" relative path, an empty text
// and null all keep "/usr/bin/pdftex".
TEST(EngineSettingsTest, ProgramSettingMustBeAnAbsolutePath) {
  const std::string fallback = "/usr/bin/pdftex";
  EXPECT_EQ(tex_base::parseProgramSetting("/opt/tex/bin/pdftex", fallback), "/opt/tex/bin/pdftex");
  EXPECT_EQ(tex_base::parseProgramSetting("pdftex", fallback), fallback);
  EXPECT_EQ(tex_base::parseProgramSetting("./pdftex", fallback), fallback);
  EXPECT_EQ(tex_base::parseProgramSetting("", fallback), fallback);
  EXPECT_EQ(tex_base::parseProgramSetting(nullptr, fallback), fallback);
}

// Parsing is exact and case-sensitive. Only the text "off" turns confinement off; "OFF", "off "
// and "of" all demand it, as does anything unknown, so a typo can never weaken the sandbox.
TEST(EngineSettingsTest, SandboxSettingNeverMeansLessConfinementByMistake) {
  using tex_base::SandboxMode;
  struct Case {
    const char* text;
    SandboxMode expected;
  };
  const Case cases[] = {
      // The default demands the kernel's confinement; only "off" exactly lets it go.
      {nullptr, SandboxMode::kRequire}, {"", SandboxMode::kRequire},     {"auto", SandboxMode::kRequire},
      {"require", SandboxMode::kRequire}, {"requir", SandboxMode::kRequire}, {"AUTO", SandboxMode::kRequire},
      {"off", SandboxMode::kOff},       {"OFF", SandboxMode::kRequire},  {"off ", SandboxMode::kRequire},
      {"of", SandboxMode::kRequire},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tex_base::parseSandboxSetting(c.text), c.expected) << (c.text == nullptr ? "(null)" : c.text);
  }
}

// The fork server stays on for every text other than exactly "0": "00", " 0", "no", empty and null
// all leave it on.
TEST(EngineSettingsTest, OnlyAZeroTurnsTheForkServerOff) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"0", false}, {"1", true}, {"2", true}, {"00", true}, {" 0", true}, {"", true}, {nullptr, true}, {"no", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tex_base::parseWarmSetting(c.text), c.expected) << (c.text == nullptr ? "(null)" : c.text);
  }
}

// The four variables are cleared first so that the caller's environment cannot change the defaults
// checked here. Each currentEngineSettings call reads the environment afresh, which is why a
// setenv between calls shows up in the next result.
TEST(EngineSettingsTest, EnvironmentOverridesDefaults) {
  ::unsetenv("ZOR_TEX_TIMEOUT");
  ::unsetenv("ZOR_PDFTEX");
  ::unsetenv("ZOR_TEX_SANDBOX");
  ::unsetenv("ZOR_TEX_WARM");
  tex_base::EngineSettings defaults = tex_base::currentEngineSettings();
  // The default timeout is 2000 ms, which is not the 10000 ms fallback passed to
  // parseTimeoutSetting in the test above.
  EXPECT_EQ(defaults.timeout, milliseconds(2000));
  EXPECT_EQ(defaults.pdftexPath, "/usr/bin/pdftex");
  EXPECT_EQ(defaults.sandbox, tex_base::SandboxMode::kRequire);
  EXPECT_TRUE(defaults.forkServer);

  ::setenv("ZOR_TEX_TIMEOUT", "1.5", 1);
  ::setenv("ZOR_PDFTEX", "/opt/pdftex", 1);
  ::setenv("ZOR_TEX_SANDBOX", "off", 1);
  ::setenv("ZOR_TEX_WARM", "0", 1);
  tex_base::EngineSettings changed = tex_base::currentEngineSettings();
  // The text "1.5" seconds gives 1500 ms.
  EXPECT_EQ(changed.timeout, milliseconds(1500));
  EXPECT_EQ(changed.pdftexPath, "/opt/pdftex");
  EXPECT_EQ(changed.sandbox, tex_base::SandboxMode::kOff);
  // The sandbox and warm variables are removed right away so that they cannot leak into later
  // tests of this process.
  EXPECT_FALSE(changed.forkServer);
  ::unsetenv("ZOR_TEX_SANDBOX");
  ::unsetenv("ZOR_TEX_WARM");

  ::setenv("ZOR_TEX_TIMEOUT", "forever", 1);
  ::setenv("ZOR_PDFTEX", "pdftex", 1);
  // Unusable values fall back to the defaults, not to the values that were in effect before:
  // "forever" gives 2000 ms, and the bare name "pdftex" gives "/usr/bin/pdftex".
  tex_base::EngineSettings unusable = tex_base::currentEngineSettings();
  EXPECT_EQ(unusable.timeout, milliseconds(2000));
  EXPECT_EQ(unusable.pdftexPath, "/usr/bin/pdftex");
  ::unsetenv("ZOR_TEX_TIMEOUT");
  ::unsetenv("ZOR_PDFTEX");
}

}  // namespace
