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
//   ZOR_TEX_SANDBOX  unset, "auto" or "require": pdfTeX runs only under the kernel's Landlock
//                    confinement; a kernel without it refuses to typeset. "off": Landlock where
//                    the kernel offers it, else none (said once on standard error), for hosts
//                    whose labels are trusted: never for labels that users type. Any other value
//                    counts as "require". The name guard, the seccomp filter and the loss of
//                    capabilities hold in every mode.
//   ZOR_TEX_WARM     "0": every label runs pdfTeX cold; anything else, or nothing: labels go to
//                    the fork server (one primed pdfTeX per process, forked for each label)
enum class SandboxMode { kRequire, kOff };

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

// The sandbox setting: "off" exactly is kOff; anything else (unset, empty, "auto", "require", a
// misspelling) is kRequire, so that a misspelt setting never means less confinement.
SandboxMode parseSandboxSetting(const char* text);

// The fork-server setting: off only for exactly "0".
bool parseWarmSetting(const char* text);

}  // namespace tex_base

#endif
