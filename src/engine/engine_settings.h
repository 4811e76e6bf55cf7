#ifndef ZOR_ENGINE_ENGINE_SETTINGS_H
#define ZOR_ENGINE_ENGINE_SETTINGS_H

#include <chrono>
#include <string>

namespace tex_base {

// How the TeX engine runs pdfTeX. The defaults suit a host typesetting short labels; a host (or a
// test) changes them through the environment:
//   ZOR_TEX_TIMEOUT  wall-clock limit of one typesetting request, in seconds (decimals allowed)
//   ZOR_PDFTEX       absolute path of the pdfTeX program
struct EngineSettings {
  std::string pdftexPath;
  // For everything one request does, all TeX runs included.
  std::chrono::milliseconds timeout;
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

}  // namespace tex_base

#endif
