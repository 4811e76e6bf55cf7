#ifndef ZOR_ENGINE_NAME_GUARD_H
#define ZOR_ENGINE_NAME_GUARD_H

#include <string>
#include <vector>

namespace tex_base {

// The preloaded object that keeps every name pdfTeX looks up inside the run's directories (its
// source is preload/name_guard.c). Installed beside the library, built beside it in the build
// tree.
extern const char kNameGuardFileName[];

// Where the name guard is: beside the binary image that holds this code (the installed
// library), else in the build tree this library was built in. Looked for once. Empty when it is
// in neither place, or when the file there could be replaced by another user (writable by group
// or others, owned by neither root nor this user) or its path cannot be put in LD_PRELOAD.
const std::string& nameGuardPath();

// Why nameGuardPath() is empty, for the failure report.
std::string nameGuardMissingReason();

// The environment entries that load the guard at `guard` into pdfTeX and name the directories
// the run may use (absolute paths without ':').
std::vector<std::string> nameGuardEnvironment(const std::string& guard, const std::vector<std::string>& directories);

}  // namespace tex_base

#endif
