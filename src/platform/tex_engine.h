#ifndef ZOR_PLATFORM_TEX_ENGINE_H
#define ZOR_PLATFORM_TEX_ENGINE_H

#include <ios>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tex_base {

// Source of every support file the engine reads.
class FileOpener {
 public:
  virtual ~FileOpener();
  // A newly allocated stream over the whole file, owned by the caller, or null.
  virtual std::iostream* openFile(const std::string& name, std::ios_base::openmode mode) = 0;
};

// One file the engine wrote. Only the two leading fields are part of the contract.
struct EngineOutput {
  std::istream* stream;
  std::string name;
};

class EngineImpl;

// One TeX run over a document. Outputs and their streams belong to the engine.
class Engine {
 public:
  Engine(std::istringstream& input, bool flag, FileOpener& opener);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool process();
  const std::vector<EngineOutput*>& getOutputs() const;
  // After process() returned false: whether the same document would fail again, because TeX ran
  // to its end and reported an error. A timeout, a limit, a program that could not be started
  // or a support tree that could not be staged may pass.
  bool lastFailureIsLasting() const;

 private:
  std::unique_ptr<EngineImpl> impl_;
};

}  // namespace tex_base

#endif
