/*
 * Finds the installation root: a non-empty KELVO_ROOT, read on every call, wins. Otherwise dladdr
 * on svKelvoRoot's own address finds the loaded object, and a tree beside it counts only if it has
 * sys/tex. The build directory's root is the last resort. That fallback is worked out once and
 * kept in a static string.
 */
#include "platform/host_services.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An installed library lives in <prefix>/<libdir>; its support tree in <prefix>/<datadir>.
std::string installedRootBesideLibrary() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&svKelvoRoot), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  std::string library(info.dli_fname);
  std::string::size_type slash = library.rfind('/');
  if (slash == std::string::npos) return std::string();
  // For /a/lib/libx.so this gives /a/lib/../ followed by the relative install root.
  std::string candidate = library.substr(0, slash) + "/../" ZOR_INSTALL_ROOT_REL;
  return isDirectory(candidate + "/sys/tex") ? candidate : std::string();
}

std::string defaultRoot() {
  std::string installed = installedRootBesideLibrary();
  return installed.empty() ? std::string(ZOR_BUILD_ROOT) : installed;
}

}  // namespace

const char* svKelvoRoot() {
  const char* fromEnvironment = std::getenv("KELVO_ROOT");
  if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') return fromEnvironment;
  // Decided once: the library does not move while it is loaded.
  static const std::string root = defaultRoot();
  return root.c_str();
}
