/*
 * Implements tex_base::Engine without running TeX: every engine that is built, run and destroyed
 * reads its behaviour from the one process-wide Script and writes its counts and received
 * documents back into it. Engine forwards each call to an EngineImpl. Its process() drains the
 * input stream into a Run, lets the onProcess hook edit that Run, then either stores a failure or
 * turns each scripted Output into an EngineOutput record. The records live in OwnedOutput objects
 * held by the EngineImpl, so the pointers from getOutputs() are valid only while the engine
 * exists.
 */
#include "latex/support/scripted_engine.h"

#include <iterator>
#include <memory>
#include <stdexcept>
#include <streambuf>

namespace scripted_engine {

// A function-local static, built on first use: one Script per process, seen by every engine and
// every test.
Script& script() {
  static Script theScript;
  return theScript;
}

// Assigning a fresh Script clears the hooks and the observation counters together, so a hook set
// by one test cannot fire in the next.
void reset() { script() = Script(); }

namespace {

// Delivers bytes but has no position: seekoff and seekpos keep the default failing answers.
class UnseekableBuffer : public std::streambuf {
 public:
  explicit UnseekableBuffer(const std::string& content) : content_(content) {
    // The pointers go into the buffer's own copy, content_, not the caller's string; for empty
    // content &content_[0] is the terminator, giving an empty get area.
    char* begin = &content_[0];
    setg(begin, begin, begin + content_.size());
  }

 private:
  std::string content_;
};

// Tells a length `extra` bytes beyond what it delivers: its position may lie past the bytes.
class ShortReadBuffer : public std::streambuf {
 public:
  ShortReadBuffer(const std::string& content, std::streamoff extra)
      : content_(content), extra_(extra) {
    char* begin = &content_[0];
    setg(begin, begin, begin + content_.size());
  }

 protected:
  // Positions count against length = content size + extra_. Example: content "abc" with extra_ 5:
  // seekoff(0, end) stores position_ 8 but leaves the get pointer at 3, so a tell reports 8 while
  // the next read finds end of input.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const off_type size = static_cast<off_type>(content_.size());
    const off_type length = size + extra_;
    // Once a seek has gone past the bytes, the get pointer is clamped at the end, so position_ is
    // the only record of where the stream claims to be.
    const off_type current = position_ > size ? position_ : gptr() - eback();
    off_type target = off;
    if (dir == std::ios_base::cur) target += current;
    if (dir == std::ios_base::end) target += length;
    // -1 is the streambuf failure value; targets before 0 or past the claimed length are refused.
    if (target < 0 || target > length) return pos_type(off_type(-1));
    position_ = target;
    setg(eback(), eback() + (target < size ? target : size), egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    // An absolute position is the same as an offset from the beginning.
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

 private:
  std::string content_;
  std::streamoff extra_;
  std::streamoff position_ = 0;
};

// An output record with the stream it owns.
struct OwnedOutput {
  tex_base::EngineOutput record;
  std::unique_ptr<std::streambuf> buffer;
  // Declared after buffer, so it is destroyed first and never outlives the streambuf it reads
  // through.
  std::unique_ptr<std::istream> stream;
};

}  // namespace

}  // namespace scripted_engine

namespace tex_base {

// Keeps references to the input and the opener, so both must outlive the engine.
class EngineImpl {
 public:
  EngineImpl(std::istringstream& input, bool flag, FileOpener& opener)
      : input_(input), flag_(flag), opener_(opener) {}

  ~EngineImpl() {
    scripted_engine::Script& s = scripted_engine::script();
    ++s.destroyed;
    --s.live;
    // The hook gets the very input and opener the engine was built over, while the engine still
    // holds them.
    if (s.onDestroy) s.onDestroy(input_, opener_);
  }

  bool process() {
    scripted_engine::Script& s = scripted_engine::script();
    ++s.processed;
    scripted_engine::Run run;
    // Reads to end of stream, consuming it: a second process() on the same engine records an empty
    // document.
    run.document.assign(std::istreambuf_iterator<char>(input_), std::istreambuf_iterator<char>());
    run.flag = flag_;
    run.opener = &opener_;
    // Copied out of the Script so that onProcess can change this run alone.
    run.succeed = s.succeed;
    run.lasting = s.lastingFailure;
    run.failure = s.failure;
    run.throwInProcess = s.throwInProcess;
    if (s.useDefaultOutputs) {
      // The default output echoes the document text as the bytes of "zorarticle.dvi".
      run.outputs.push_back(scripted_engine::Output{"zorarticle.dvi",
                                                    scripted_engine::StreamKind::Content,
                                                    run.document, 0});
    } else {
      run.outputs = s.outputs;
    }
    // Recorded before the hook and any throw, so a run that throws still shows in documents and
    // flags.
    s.documents.push_back(run.document);
    s.flags.push_back(run.flag);
    if (s.onProcess) s.onProcess(run);
    if (run.throwInProcess) throw std::runtime_error("scripted engine: failure by request");
    // A successful run always leaves lasting_ false, whatever the script says.
    lasting_ = !run.succeed && run.lasting;
    if (!run.succeed) {
      failure_ = run.failure;
      // The reported failure's own lasting is overwritten by the run's, so a scripted
      // failure.lasting has no effect.
      failure_.lasting = lasting_;
      return false;
    }
    failure_ = EngineFailure();
    // records_ is never cleared, so a second successful process() appends its outputs after the
    // first run's.
    for (const scripted_engine::Output& output : run.outputs) addOutput(output);
    return true;
  }

  const std::vector<EngineOutput*>& outputs() const { return records_; }
  bool lasting() const { return lasting_; }
  const EngineFailure& failure() const { return failure_; }

 private:
  void addOutput(const scripted_engine::Output& output) {
    using scripted_engine::StreamKind;
    std::unique_ptr<scripted_engine::OwnedOutput> owned(new scripted_engine::OwnedOutput());
    owned->record.name = output.name;
    switch (output.kind) {
      case StreamKind::Content:
        owned->stream.reset(new std::istringstream(output.content));
        break;
      case StreamKind::Null:
        // Leaves stream null, so the record's stream is null.
        break;
      case StreamKind::Unseekable:
        owned->buffer.reset(new scripted_engine::UnseekableBuffer(output.content));
        owned->stream.reset(new std::istream(owned->buffer.get()));
        break;
      case StreamKind::ShortRead:
        owned->buffer.reset(
            new scripted_engine::ShortReadBuffer(output.content, output.claimedExtra));
        owned->stream.reset(new std::istream(owned->buffer.get()));
        break;
    }
    owned->record.stream = owned->stream.get();
    // The record sits inside a heap-allocated OwnedOutput, so this pointer stays valid when owned_
    // grows.
    records_.push_back(&owned->record);
    owned_.push_back(std::move(owned));
  }

  std::istringstream& input_;
  bool lasting_ = false;
  EngineFailure failure_;
  bool flag_;
  FileOpener& opener_;
  std::vector<std::unique_ptr<scripted_engine::OwnedOutput>> owned_;
  std::vector<EngineOutput*> records_;
};

Engine::Engine(std::istringstream& input, bool flag, FileOpener& opener) {
  scripted_engine::Script& s = scripted_engine::script();
  // Throws before impl_ exists and before any counter moves, so a refused start counts as neither
  // constructed nor live.
  if (s.throwInConstructor) throw std::runtime_error("scripted engine: cannot start");
  impl_.reset(new EngineImpl(input, flag, opener));
  ++s.constructed;
  ++s.live;
  // maxLive keeps the peak number of engines alive at once.
  if (s.live > s.maxLive) s.maxLive = s.live;
}

// Destroying impl_ runs ~EngineImpl, which lowers live and calls onDestroy.
Engine::~Engine() = default;

bool Engine::process() { return impl_->process(); }

const std::vector<EngineOutput*>& Engine::getOutputs() const { return impl_->outputs(); }

bool Engine::lastFailureIsLasting() const { return impl_->lasting(); }

const EngineFailure& Engine::lastFailure() const { return impl_->failure(); }

std::string engineResultIdentity(FileOpener& /*opener*/) {
  // Each call is counted, even when identity is empty.
  scripted_engine::Script& s = scripted_engine::script();
  ++s.identityRequests;
  return s.identity;
}

// The scripted engine has no server: every document "runs cold".
bool startEngineServer(FileOpener& /*opener*/, const std::string& /*documentStart*/) { return false; }

}  // namespace tex_base
