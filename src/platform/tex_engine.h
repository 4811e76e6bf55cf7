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

// Why a run failed, beside the specified interface.
enum class EngineFailureKind {
  kNone,
  kTeXError,            // TeX reported an error: `message` is its first error line ("! ..."),
                        // `context` the log's context lines after it; also a document that
                        // shipped out any page but the one, or none
  kTimeout,             // the wall-clock limit ended the run
  kOutputLimit,         // an output grew past its bound (1 MiB each)
  kResourceLimit,       // a kernel limit (memory, CPU time, file size) ended the run
  kProgramUnavailable,  // pdfTeX is missing or could not be started
  kStagingFailed,       // the support tree could not be staged or is damaged
  kSandboxUnavailable,  // the kernel cannot confine pdfTeX and the settings demand it
  kOutputUnreadable,    // TeX wrote its output but it could not be read back (`error` holds errno)
  kBadDocument,         // the document itself is unusable (too large, no format line)
};

struct EngineFailure {
  EngineFailureKind kind = EngineFailureKind::kNone;
  std::string message;  // one line, for a person
  std::string context;  // TeX's context lines, for kTeXError; else empty
  int error = 0;        // errno where one applies
  // Whether the same document would fail the same way again (TeX itself found it wrong, and the
  // support tree was intact), so that a cache may remember it.
  bool lasting = false;
};

// What identifies this engine's results beyond the document: the support tree's manifest digest
// and pdfTeX's version line, joined. Empty when they cannot be had (then nothing may be cached
// across processes). Stages the tree through `opener` when it is not staged yet.
std::string engineResultIdentity(FileOpener& opener);

// Starts the engine's fork server for documents that begin like `documentStart` (their format
// line and fixed beginning), ahead of the first of them, and waits until it is ready. False when
// such documents will run cold. Stages the tree through `opener` when it is not staged yet.
bool startEngineServer(FileOpener& opener, const std::string& documentStart);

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
  // After process() returned false: whether the same document would fail again, because TeX
  // reported an error and the support tree was found intact (lastFailure().lasting). A timeout, a
  // limit, a program that could not be started, an output that could not be read or a support
  // tree that could not be staged may pass.
  bool lastFailureIsLasting() const;
  // After process() returned false: why. kNone after a success.
  const EngineFailure& lastFailure() const;

 private:
  std::unique_ptr<EngineImpl> impl_;
};

}  // namespace tex_base

#endif
