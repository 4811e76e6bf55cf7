#include "engine/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tex_base {

const char kDefaultPdftexPath[] = "/usr/bin/pdftex";
// A label takes tens of milliseconds of pdfTeX (a cold start included); two seconds leave room
// for a loaded machine while a runaway label gives the process back soon.
const std::chrono::milliseconds kDefaultEngineTimeout(2000);

namespace {

// Longer than any label could need; a larger value is more likely a mistake than a wish.
const double kLongestTimeoutSeconds = 3600.0;

}  // namespace

std::chrono::milliseconds parseTimeoutSetting(const char* text, std::chrono::milliseconds fallback) {
  if (text == nullptr || text[0] == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0') return fallback;
  if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > kLongestTimeoutSeconds) return fallback;
  const long long milliseconds = std::llround(seconds * 1000.0);
  // A positive setting never becomes "no time at all".
  return std::chrono::milliseconds(milliseconds < 1 ? 1 : milliseconds);
}

std::string parseProgramSetting(const char* text, const std::string& fallback) {
  // A relative name would be looked up in whatever directory or PATH happens to be current.
  if (text == nullptr || text[0] != '/') return fallback;
  return std::string(text);
}

SandboxMode parseSandboxSetting(const char* text) {
  if (text != nullptr && std::strcmp(text, "off") == 0) return SandboxMode::kOff;
  return SandboxMode::kRequire;
}

bool parseWarmSetting(const char* text) { return text == nullptr || std::strcmp(text, "0") != 0; }

EngineSettings currentEngineSettings() {
  EngineSettings settings;
  settings.pdftexPath = parseProgramSetting(std::getenv("ZOR_PDFTEX"), kDefaultPdftexPath);
  settings.timeout = parseTimeoutSetting(std::getenv("ZOR_TEX_TIMEOUT"), kDefaultEngineTimeout);
  settings.sandbox = parseSandboxSetting(std::getenv("ZOR_TEX_SANDBOX"));
  settings.forkServer = parseWarmSetting(std::getenv("ZOR_TEX_WARM"));
  return settings;
}

}  // namespace tex_base
