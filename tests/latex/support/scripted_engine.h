#ifndef ZOR_TESTS_LATEX_SCRIPTED_ENGINE_H
#define ZOR_TESTS_LATEX_SCRIPTED_ENGINE_H

// A tex_base::Engine that runs no TeX: the process-wide script below says what each run does,
// and records what the library handed it. Linked in place of the real engine.

#include <functional>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tex_engine.h"

namespace scripted_engine {

enum class StreamKind {
  Content,     // a seekable stream over `content`
  Null,        // the record has no stream
  Unseekable,  // delivers `content` but cannot seek or tell its position
  ShortRead,   // reports `claimedExtra` bytes more than it delivers
};

struct Output {
  std::string name;
  StreamKind kind = StreamKind::Content;
  std::string content;
  std::streamoff claimedExtra = 0;
};

// One engine run: what it was given, and what it is going to do (the hooks may change that).
struct Run {
  std::string document;
  bool flag = false;
  tex_base::FileOpener* opener = nullptr;
  bool succeed = true;
  // Whether a failed run says the same document would fail again.
  bool lasting = true;
  // What a failed run reports (its `lasting` is taken from the field above).
  tex_base::EngineFailure failure;
  bool throwInProcess = false;
  std::vector<Output> outputs;
};

inline tex_base::EngineFailure defaultFailure() {
  tex_base::EngineFailure failure;
  failure.kind = tex_base::EngineFailureKind::kTeXError;
  failure.message = "! Undefined control sequence.";
  return failure;
}

struct Script {
  // What every run does unless a hook changes it.
  bool succeed = true;
  // What a failed run answers to lastFailureIsLasting().
  bool lastingFailure = true;
  // What a failed run answers to lastFailure(): a TeX error unless a test says otherwise.
  tex_base::EngineFailure failure = defaultFailure();
  // What engineResultIdentity() answers (empty: results are not shared across processes).
  std::string identity;
  int identityRequests = 0;
  bool throwInConstructor = false;
  bool throwInProcess = false;
  // When unset, a run offers one output "zorarticle.dvi" whose bytes are the document text, so
  // a result can be traced back to the run that made it.
  bool useDefaultOutputs = true;
  std::vector<Output> outputs;
  // Called inside process(), after the document was read and before the outcome is decided.
  std::function<void(Run&)> onProcess;
  // Called from the engine's destructor with what it was built over.
  std::function<void(std::istringstream& input, tex_base::FileOpener& opener)> onDestroy;

  // Observations.
  int constructed = 0;
  int processed = 0;
  int destroyed = 0;
  int live = 0;
  int maxLive = 0;
  std::vector<std::string> documents;
  std::vector<bool> flags;
};

// The process-wide script; reset() restores the defaults and clears the observations.
Script& script();
void reset();

}  // namespace scripted_engine

#endif
