#include "platform/engine_file_memory.h"

#include <cstddef>
#include <mutex>
#include <set>

namespace tex_base {

namespace {

// Only names the file opener could serve are remembered, so the support tree bounds the set;
// the cap guards against an opener that serves anything.
const std::size_t kMostRemembered = 4096;

std::mutex& memoryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::string>& memory() {
  static std::set<std::string>* names = new std::set<std::string>();  // never destroyed: usable during exit
  return *names;
}

}  // namespace

void rememberNeededFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(memoryMutex());
  std::set<std::string>& names = memory();
  if (names.size() < kMostRemembered) names.insert(name);
}

std::vector<std::string> rememberedNeededFiles() {
  std::lock_guard<std::mutex> lock(memoryMutex());
  const std::set<std::string>& names = memory();
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace tex_base
