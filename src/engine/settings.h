#ifndef ZOR_ENGINE_SETTINGS_H
#define ZOR_ENGINE_SETTINGS_H

#include <chrono>
#include <string>

namespace tex_base {

// How the TeX engine runs pdfTeX. The defaults suit a host typesetting short labels; a host (or a
// test) changes them through the environment:
//   ZOR_TEX_TIMEOUT  wall-clock limit of one typesetting request, in seconds (decimals allowed);
//                    2 by default, where a label needs well under a second
//   ZOR_PDFTEX       absolute path of the pdfTeX program
//   ZOR_TEX_SANDBOX  "auto": confine pdfTeX with Landlock where the kernel offers it, else run it
//                    without (and say so once on standard error); "require": never run it
//                    unconfined. Any other value counts as "require".
//   ZOR_TEX_WARM     how many pdfTeX processes to keep started ahead of time (0: none)
enum class SandboxMode { kAuto, kRequire };

struct EngineSettings {
  std::string pdftexPath;
  // For everything one request does.
  std::chrono::milliseconds timeout;
  SandboxMode sandbox;
  int warmEngines;
};

extern const int kDefaultWarmEngines;
extern const int kMostWarmEngines;

extern const char kDefaultPdftexPath[];
extern const std::chrono::milliseconds kDefaultEngineTimeout;

// The settings in force now: the environment's values where they are usable, else the defaults.
EngineSettings currentEngineSettings();

// A timeout setting in seconds, or `fallback` when `text` is null, not a number, not positive or
// longer than an hour.
std::chrono::milliseconds parseTimeoutSetting(const char* text, std::chrono::milliseconds fallback);

// A program path setting, or `fallback` unless `text` is an absolute path.
std::string parseProgramSetting(const char* text, const std::string& fallback);

// The sandbox setting: unset or empty is "auto"; anything but "auto" is "require", so that a
// misspelt demand for confinement never means less of it.
SandboxMode parseSandboxSetting(const char* text);

// The warm-engine count: a whole number from 0 to kMostWarmEngines, else `fallback`.
int parseWarmSetting(const char* text, int fallback);

}  // namespace tex_base

#endif
