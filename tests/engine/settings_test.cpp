// The engine's settings: defaults, and what the environment may change.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "engine/engine_settings.h"

namespace {

using std::chrono::milliseconds;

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

TEST(EngineSettingsTest, ProgramSettingMustBeAnAbsolutePath) {
  const std::string fallback = "/usr/bin/pdftex";
  EXPECT_EQ(tex_base::parseProgramSetting("/opt/tex/bin/pdftex", fallback), "/opt/tex/bin/pdftex");
  EXPECT_EQ(tex_base::parseProgramSetting("pdftex", fallback), fallback);
  EXPECT_EQ(tex_base::parseProgramSetting("./pdftex", fallback), fallback);
  EXPECT_EQ(tex_base::parseProgramSetting("", fallback), fallback);
  EXPECT_EQ(tex_base::parseProgramSetting(nullptr, fallback), fallback);
}

TEST(EngineSettingsTest, EnvironmentOverridesDefaults) {
  ::unsetenv("ZOR_TEX_TIMEOUT");
  ::unsetenv("ZOR_PDFTEX");
  tex_base::EngineSettings defaults = tex_base::currentEngineSettings();
  EXPECT_EQ(defaults.timeout, milliseconds(10000));
  EXPECT_EQ(defaults.pdftexPath, "/usr/bin/pdftex");

  ::setenv("ZOR_TEX_TIMEOUT", "1.5", 1);
  ::setenv("ZOR_PDFTEX", "/opt/pdftex", 1);
  tex_base::EngineSettings changed = tex_base::currentEngineSettings();
  EXPECT_EQ(changed.timeout, milliseconds(1500));
  EXPECT_EQ(changed.pdftexPath, "/opt/pdftex");

  ::setenv("ZOR_TEX_TIMEOUT", "forever", 1);
  ::setenv("ZOR_PDFTEX", "pdftex", 1);
  tex_base::EngineSettings unusable = tex_base::currentEngineSettings();
  EXPECT_EQ(unusable.timeout, milliseconds(10000));
  EXPECT_EQ(unusable.pdftexPath, "/usr/bin/pdftex");
  ::unsetenv("ZOR_TEX_TIMEOUT");
  ::unsetenv("ZOR_PDFTEX");
}

}  // namespace
