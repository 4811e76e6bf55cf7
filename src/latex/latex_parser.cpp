#include "zorlatex/latex_parser.h"

#include <boost/thread/mutex.hpp>

#include <ios>
#include <istream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "latex/document.h"
#include "latex/dvi_cache.h"
#include "latex/file_opener.h"
#include "platform/tex_engine.h"

namespace zorlatex {

namespace {

// The engine writes the DVI under the job name of the document class.
const char kDviOutputName[] = "zorarticle.dvi";

bool argumentsUsable(const unsigned char** strings, int count, DVI** out) {
  if (out == nullptr || strings == nullptr || count < 1) return false;
  for (int i = 0; i < count; ++i) {
    if (strings[i] == nullptr) return false;
  }
  return true;
}

// The whole of the engine's DVI output, or an empty DVI when the engine wrote none. The length
// comes from one seek to the end; bytes the stream then fails to deliver stay zero.
std::unique_ptr<DVI> readDviOutput(const std::vector<tex_base::EngineOutput*>& outputs) {
  std::istream* stream = nullptr;
  for (const tex_base::EngineOutput* output : outputs) {
    if (output != nullptr && output->name == kDviOutputName) {
      stream = output->stream;
      break;
    }
  }
  std::vector<unsigned char> bytes;
  if (stream != nullptr) {
    stream->seekg(0, std::ios_base::end);
    const std::streamoff end = stream->tellg();
    // A stream that cannot tell its length cannot be read whole; failing here keeps a -1 from
    // turning into an enormous buffer.
    if (end < 0) throw std::length_error("zorarticle.dvi: the output's length is unknown");
    stream->seekg(0, std::ios_base::beg);
    bytes.resize(static_cast<std::vector<unsigned char>::size_type>(end));
    if (!bytes.empty()) {
      stream->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(end));
    }
  }
  unsigned char none = 0;
  return std::unique_ptr<DVI>(new DVI(bytes.empty() ? &none : bytes.data(), bytes.size()));
}

}  // namespace

LaTeXParser::LaTeXParser() = default;

LaTeXParser::~LaTeXParser() = default;

bool LaTeXParser::parse(const unsigned char** strings, int count, DVI** out) {
  // Nothing can be typeset without at least one string and a place for the result; refusing
  // here keeps the join from reading pointers the caller never gave.
  if (!argumentsUsable(strings, count, out)) {
    if (out != nullptr) *out = nullptr;
    return false;
  }

  boost::mutex::scoped_lock lock(parseMutex);
  *out = nullptr;

  const std::string body = makeBodyText(strings, count);
  const std::string document = makeDocumentText(body);
  if (body.empty() || document.size() > kMaxDocumentLength) return false;

  DVICache& cache = sharedDviCache();
  DVI* cached = nullptr;
  if (cache.lookup(body, &cached)) {
    *out = cached;
    return cached != nullptr;
  }
  if (cache.size() > kDviCacheEntryLimit) cache.clear();

  bool succeeded = false;
  bool lastingFailure = false;
  std::unique_ptr<DVI> result;
  {
    // Declared in this order so that the engine goes first, then the opener, then the input
    // it reads: the engine may use both until it is gone.
    std::istringstream input(document, std::ios_base::in);
    MyFileOpener opener;
    tex_base::Engine engine(input, false, opener);
    succeeded = engine.process();
    if (succeeded) {
      result = readDviOutput(engine.getOutputs());
    } else {
      lastingFailure = engine.lastFailureIsLasting();
    }
  }

  if (!succeeded) {
    // Remembered, so that the same text fails at once next time, but only when TeX itself found
    // the text wrong: a timeout, a limit or a missing program may not happen again.
    if (lastingFailure) cache.store(body, nullptr);
    return false;
  }
  cache.store(body, result.get());
  *out = result.release();
  return true;
}

void LaTeXParser::destroyDVI(DVI* dvi) { delete dvi; }

}  // namespace zorlatex
