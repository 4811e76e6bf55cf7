#ifndef ZOR_ENGINE_CONFINEMENT_H
#define ZOR_ENGINE_CONFINEMENT_H

#include <string>
#include <vector>

#include "engine/landlock.h"
#include "engine/settings.h"

namespace tex_base {

// How the runs of this process are confined, decided by the setting and the kernel.
enum class Confinement {
  kLandlock,   // by the kernel, as below
  kTeXOnly,    // by TeX's own checks only (the kernel has no Landlock; the setting allows it)
  kRefused,    // not at all, and the setting refuses that: nothing may run
};

// The confinement for `mode` on this kernel. The first time runs go without the kernel's
// confinement, that is said once on standard error.
Confinement currentConfinement(SandboxMode mode);

// The ruleset of one run of `program`: it may execute the program (and its ELF interpreter, which
// the kernel opens for execution too), read the shared libraries the loader maps and the loader's
// cache, read everything below `readableDirectories`, and write, without making or removing
// anything, the existing files `writableFiles`. Nothing else of the file system, no TCP, no
// abstract unix socket or signal beyond its own sandbox. False when a path cannot be added.
bool buildRunRuleset(const std::string& program, const std::vector<std::string>& readableDirectories,
                     const std::vector<std::string>& writableFiles, LandlockRuleset* ruleset);

}  // namespace tex_base

#endif
