#ifndef ZOR_ENGINE_ENGINE_FILE_MEMORY_H
#define ZOR_ENGINE_ENGINE_FILE_MEMORY_H

#include <string>
#include <vector>

namespace tex_base {

// Support files that some earlier run had to fetch after TeX failed to find them, starting with
// the ones every label document needs. They are staged before the first run of every request,
// so that a typical request is one run.
// Shared by the whole process and safe to use from any thread.
void rememberNeededFile(const std::string& name);
std::vector<std::string> rememberedNeededFiles();

}  // namespace tex_base

#endif
