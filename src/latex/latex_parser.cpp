#include "zorlatex/latex_parser.h"

#include <boost/thread/mutex.hpp>

#include <cstdio>
#include <ios>
#include <istream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "latex/disk_cache.h"
#include "latex/document.h"
#include "latex/dvi_cache.h"
#include "latex/file_opener.h"
#include "latex/parse_failure.h"
#include "latex/remembered_timeouts.h"
#include "platform/tex_engine.h"

namespace zorlatex {

namespace {

// The engine writes the DVI under the job name of the document class.
const char kDviOutputName[] = "zorarticle.dvi";

ParseFailure noFailure() { return ParseFailure{ParseFailureKind::None, std::string()}; }

// Each parser's last failure. Kept beside the objects rather than in them, so that the exported
// class keeps the layout hosts were built against; an entry lives while its parser's last parse
// failed and goes with the parser.
boost::mutex failuresMutex;
std::map<const LaTeXParser*, ParseFailure>& failures() {
  static std::map<const LaTeXParser*, ParseFailure>* const table = new std::map<const LaTeXParser*, ParseFailure>();
  return *table;
}

// Records the outcome of one parse when it ends, also when an exception ends it.
class FailureRecord {
 public:
  explicit FailureRecord(const LaTeXParser* parser)
      : parser_(parser),
        failure_{ParseFailureKind::Environment, "typesetting was interrupted by an exception"} {}
  ~FailureRecord() {
    try {
      boost::mutex::scoped_lock lock(failuresMutex);
      if (failure_.kind == ParseFailureKind::None) {
        failures().erase(parser_);
      } else {
        failures()[parser_] = failure_;
      }
    } catch (...) {
      // Out of memory or no lock: the report is lost, the parse's own outcome is not.
    }
  }
  FailureRecord(const FailureRecord&) = delete;
  FailureRecord& operator=(const FailureRecord&) = delete;

  bool fail(ParseFailureKind kind, std::string message) {
    failure_ = ParseFailure{kind, std::move(message)};
    return false;
  }
  bool fail(const ParseFailure& failure) {
    failure_ = failure;
    return false;
  }
  bool succeed() {
    failure_ = noFailure();
    return true;
  }

 private:
  const LaTeXParser* parser_;
  ParseFailure failure_;
};

std::string badArguments(const unsigned char** strings, int count, DVI** out) {
  if (out == nullptr) return "no place for the result (out is null)";
  if (strings == nullptr) return "no strings (the array is null)";
  if (count < 1) return "no strings (count " + std::to_string(count) + ")";
  for (int i = 0; i < count; ++i) {
    if (strings[i] == nullptr) return "string " + std::to_string(i) + " is null";
  }
  return std::string();
}

std::string hexByte(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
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

// The cache's answer for `body`, if it has one: a copy of the DVI, or null with the reason of a
// remembered failure. Takes only the cache's own lock, never waiting for a typesetting run. On a
// miss, a cache past its entry bound is emptied, as a miss requires.
bool answerFromCache(const std::string& body, DVI** out, ParseFailure* failure) {
  boost::mutex::scoped_lock lock(dviCacheMutex);
  DVICache& cache = sharedDviCache();
  if (cache.lookup(body, out, failure)) return true;
  if (rememberedTimeouts().lookup(body, failure)) {
    *out = nullptr;
    return true;
  }
  if (cache.size() > kDviCacheEntryLimit) cache.clear();
  return false;
}

void storeInCache(const std::string& body, const DVI& dvi) {
  boost::mutex::scoped_lock lock(dviCacheMutex);
  sharedDviCache().store(body, &dvi);
}

// Remembers a failed run when it would fail the same way again: TeX itself found the text wrong,
// or the text ran into the timeout a second time. Anything else may pass and is tried again.
void rememberFailure(const std::string& body, const ParseFailure& failure, bool lasting) {
  boost::mutex::scoped_lock lock(dviCacheMutex);
  if (lasting) {
    sharedDviCache().storeFailure(body, failure);
  } else if (failure.kind == ParseFailureKind::Timeout) {
    rememberedTimeouts().countTimeout(body, failure);
  }
}

std::string bytesOf(const DVI& dvi) {
  if (dvi.getLength() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(dvi.getData()), dvi.getLength());
}

}  // namespace

LaTeXParser::LaTeXParser() = default;

LaTeXParser::~LaTeXParser() {
  try {
    boost::mutex::scoped_lock lock(failuresMutex);
    failures().erase(this);
  } catch (...) {
    // A destructor must not throw; the entry is only a report.
  }
}

ParseFailure LaTeXParser::lastFailure() const {
  boost::mutex::scoped_lock lock(failuresMutex);
  std::map<const LaTeXParser*, ParseFailure>::const_iterator found = failures().find(this);
  return found == failures().end() ? noFailure() : found->second;
}

bool LaTeXParser::parse(const unsigned char** strings, int count, DVI** out) {
  FailureRecord record(this);
  // Nothing can be typeset without at least one string and a place for the result; refusing
  // here keeps the join from reading pointers the caller never gave.
  const std::string unusable = badArguments(strings, count, out);
  if (!unusable.empty()) {
    if (out != nullptr) *out = nullptr;
    return record.fail(ParseFailureKind::BadArguments, unusable);
  }
  *out = nullptr;

  int badString = 0;
  std::size_t badOffset = 0;
  unsigned char badByte = 0;
  if (findByteOutsideAscii(strings, count, &badString, &badOffset, &badByte)) {
    return record.fail(ParseFailureKind::ByteOutsideAscii,
                       "byte " + hexByte(badByte) + " at offset " + std::to_string(badOffset) + " of string " +
                           std::to_string(badString) +
                           " is not printable 7-bit ASCII (convert UTF-8 text with utf8ToLatex)");
  }
  const std::string body = makeBodyText(strings, count);
  const std::string document = makeDocumentText(body);
  if (body.empty()) return record.fail(ParseFailureKind::ByteOutsideAscii, "a byte is not printable 7-bit ASCII");
  if (document.size() > kMaxDocumentLength) {
    return record.fail(ParseFailureKind::TooLong, "the label makes a document of " + std::to_string(document.size()) +
                                                      " bytes, over the limit of " +
                                                      std::to_string(kMaxDocumentLength));
  }

  ParseFailure cachedFailure = noFailure();
  DVI* cached = nullptr;
  if (answerFromCache(body, &cached, &cachedFailure)) {
    *out = cached;
    return cached != nullptr ? record.succeed() : record.fail(cachedFailure);
  }

  // One typesetting run at a time; lookups of cached labels go on meanwhile.
  boost::mutex::scoped_lock typesetting(parseMutex);
  // The same text may have been typeset while this call waited.
  if (answerFromCache(body, &cached, &cachedFailure)) {
    *out = cached;
    return cached != nullptr ? record.succeed() : record.fail(cachedFailure);
  }

  DiskCache* disk = diskCacheFromEnvironment();
  std::string identity;
  if (disk != nullptr) {
    MyFileOpener identityOpener;
    identity = tex_base::engineResultIdentity(identityOpener);
    // The document around the body decides the result as much as the tree and the program do.
    if (!identity.empty()) identity += std::string("\n") + kDocumentPrefix + kDocumentSuffix;
    std::string stored;
    if (!identity.empty() && disk->load(body, identity, &stored)) {
      std::unique_ptr<DVI> loaded(new DVI(reinterpret_cast<unsigned char*>(&stored[0]), stored.size()));
      storeInCache(body, *loaded);
      *out = loaded.release();
      return record.succeed();
    }
  }

  bool succeeded = false;
  bool lasting = false;
  ParseFailure failure = noFailure();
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
      const tex_base::EngineFailure& report = engine.lastFailure();
      lasting = report.lasting;
      failure = failureFromEngine(report);
    }
  }

  if (!succeeded) {
    rememberFailure(body, failure, lasting);
    return record.fail(failure);
  }
  storeInCache(body, *result);
  if (disk != nullptr && result->getLength() > 0) disk->store(body, identity, bytesOf(*result));
  *out = result.release();
  return record.succeed();
}

void LaTeXParser::destroyDVI(DVI* dvi) { delete dvi; }

}  // namespace zorlatex
