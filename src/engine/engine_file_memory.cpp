#include "engine/engine_file_memory.h"

#include <cstddef>
#include <iterator>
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

// What every label document needs beyond the format: the document class, its size file, the
// backend file LaTeX loads at \begin{document}, and the fonts of the class's style switches.
// Starting with them spares the first request of a process one run per file; a name the opener
// cannot serve is simply not staged.
const char* const kUsualNeeds[] = {
    "zorarticle.cls", "size10.clo", "l3backend-dvips.def", "cmbx10.tfm",
    "cmti10.tfm",     "cmsl10.tfm", "cmtt10.tfm",          "cmss10.tfm",
};

std::set<std::string>& memory() {
  // Never destroyed: usable during exit.
  static std::set<std::string>* names =
      new std::set<std::string>(std::begin(kUsualNeeds), std::end(kUsualNeeds));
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
