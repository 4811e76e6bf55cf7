#ifndef ZOR_ENGINE_SETTINGS_H
#define ZOR_ENGINE_SETTINGS_H

#include <chrono>
#include <string>

namespace tex_base {

// How the TeX engine runs pdfTeX. The defaults suit a host typesetting short labels; a host (or a
// test) changes them through the environment:
//   ZOR_TEX_TIMEOUT  wall-clock limit of one typesetting request, in seconds (decimals allowed)
//   ZOR_PDFTEX       absolute path of the pdfTeX program
//   ZOR_TEX_SANDBOX  "auto": confine pdfTeX with Landlock where the kernel offers it, else run it
//                    without (and say so once on standard error); "require": never run it
//                    unconfined. Any other value counts as "require".
//   ZOR_TEX_WARM     "0": every label runs pdfTeX cold; anything else, or nothing: labels go to
//                    the fork server (one primed pdfTeX per process, forked for each label)
enum class SandboxMode { kAuto, kRequire };

struct EngineSettings {
  std::string pdftexPath;
  // For everything one request does.
  std::chrono::milliseconds timeout;
  SandboxMode sandbox;
  bool forkServer;
};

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

// The fork-server setting: off only for exactly "0".
bool parseWarmSetting(const char* text);

}  // namespace tex_base

#endif
