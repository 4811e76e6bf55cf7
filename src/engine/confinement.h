#ifndef ZOR_ENGINE_CONFINEMENT_H
#define ZOR_ENGINE_CONFINEMENT_H

#include <string>
#include <vector>

#include "engine/landlock.h"
#include "engine/settings.h"

namespace tex_base {

// How the runs of this process are confined, decided by the setting and the kernel. Every run
// has the name guard, a seccomp filter and no capabilities; Landlock comes on top.
enum class Confinement {
  kLandlock,         // by the kernel's Landlock too, as below
  kWithoutLandlock,  // the kernel has no Landlock and ZOR_TEX_SANDBOX=off allows that
  kRefused,          // nothing may run: `refusal` of currentConfinement says why
};

// The confinement for `settings` on this kernel. kRefused, with `refusal` set, when the kernel has
// no Landlock and the sandbox setting demands it, when the name guard cannot be found, or when
// the program is linked statically (the loader would never load the guard into it). The first
// time runs go without Landlock, that is said once on standard error.
Confinement currentConfinement(const EngineSettings& settings, std::string* refusal);

// For tests of the refusal when the name guard is missing: while set, it counts as missing.
void pretendNameGuardIsMissingForTesting(bool missing);

// The ruleset of one run of `program`: it may execute the program (and its ELF interpreter, which
// the kernel opens for execution too), read the shared libraries the loader maps, the loader's
// cache and the name guard, read everything below `readableDirectories`, and write, without
// making or removing anything, the existing files `writableFiles`. Nothing else of the file system, no TCP, no
// abstract unix socket or signal beyond its own sandbox. False when a path cannot be added.
bool buildRunRuleset(const std::string& program, const std::vector<std::string>& readableDirectories,
                     const std::vector<std::string>& writableFiles, LandlockRuleset* ruleset);

}  // namespace tex_base

#endif
