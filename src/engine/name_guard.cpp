/*
 * Finds the preloadable name guard once, beside the object that holds this code or in the build
 * tree, accepts it only if no other user can replace it, and builds the environment entries that
 * preload it and pass the allowed directories.
 */
#include "engine/name_guard.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tex_base {

const char kNameGuardFileName[] = "zorgraphics_util_name_guard.so";

namespace {

// Read by the guard inside pdfTeX.
const char kRootsVariable[] = "ZOR_NAME_GUARD_ROOTS";

// A path without '/' gives "", so the guard is then looked for at "/" plus its file name.
std::string directoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A file only this user or root can change, whose path the loader takes whole.
bool isTrustworthyGuard(const std::string& path) {
  // LD_PRELOAD splits its list on colons and whitespace, so a path containing either could not be
  // loaded whole.
  if (path.empty() || path[0] != '/' || path.find_first_of(": \t\n") != std::string::npos) return false;
  struct stat st;
  // stat follows symbolic links, so the mode and owner checks apply to the file finally loaded.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  return st.st_uid == 0 || st.st_uid == ::geteuid();
}

std::string findNameGuard() {
  Dl_info info;
  // dladdr on this function's own address names the loaded object that contains this code.
  if (::dladdr(reinterpret_cast<void*>(&findNameGuard), &info) != 0 && info.dli_fname != nullptr) {
    const std::string beside = directoryOf(info.dli_fname) + "/" + kNameGuardFileName;
    if (isTrustworthyGuard(beside)) return beside;
  }
#ifdef ZOR_BUILD_PRELOAD_DIR
  const std::string built = std::string(ZOR_BUILD_PRELOAD_DIR) + "/" + kNameGuardFileName;
  if (isTrustworthyGuard(built)) return built;
#endif
  return std::string();
}

}  // namespace

const std::string& nameGuardPath() {
  static const std::string path = findNameGuard();
  return path;
}

std::string nameGuardMissingReason() {
  return std::string("the name guard ") + kNameGuardFileName +
         " is missing beside the library (or could be replaced by another user), and pdfTeX does not run without it";
}

// Directories are joined with ':'. {"/a", "/b"} gives "/a:/b", and an empty list gives an empty
// value.
std::vector<std::string> nameGuardEnvironment(const std::string& guard, const std::vector<std::string>& directories) {
  std::string roots;
  for (const std::string& directory : directories) {
    if (!roots.empty()) roots += ":";
    roots += directory;
  }
  return {"LD_PRELOAD=" + guard, std::string(kRootsVariable) + "=" + roots};
}

}  // namespace tex_base
