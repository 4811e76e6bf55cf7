#ifndef ZOR_LATEX_DVI_CACHE_H
#define ZOR_LATEX_DVI_CACHE_H

#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <map>
#include <string>

#include "zorlatex/dvi.h"
#include "zorlatex/latex_parser.h"

namespace zorlatex {

// A store that would take the cache's bytes (keys and cached DVI) past this bound empties the
// whole cache first, as a miss past the entry limit does: a few large results must not hold the
// host's memory for good.
constexpr std::size_t kDviCacheByteLimit = std::size_t(256) << 20;

// Typeset results by body text, so that a text already typeset does not reach the engine again.
// A null entry remembers a text whose engine run failed, with the reason. Every use happens
// under dviCacheMutex.
class DVICache {
 public:
  // `byteLimit` is kDviCacheByteLimit but for tests.
  explicit DVICache(std::size_t byteLimit = kDviCacheByteLimit);
  ~DVICache();
  DVICache(const DVICache&) = delete;
  DVICache& operator=(const DVICache&) = delete;

  // False when `key` is absent (`*out` untouched); otherwise true with `*out` null for a
  // remembered failure, or a new copy of the cached DVI that the caller owns.
  bool lookup(const std::string& key, DVI** out);
  // The same, and for a remembered failure its reason in `*failure` (kind None for a success).
  bool lookup(const std::string& key, DVI** out, ParseFailure* failure);
  // Enters an absent `key` with a copy of `dvi`, or with null; the caller keeps `dvi`. When the
  // entry would take the cache past its byte bound, the cache is emptied first; an entry larger
  // than the bound by itself is not stored at all.
  void store(const std::string& key, const DVI* dvi);
  // Enters an absent `key` as a remembered failure with its reason.
  void storeFailure(const std::string& key, const ParseFailure& failure);
  // Entries, remembered failures included.
  std::size_t size() const;
  // Bytes held: every key and every cached DVI.
  std::size_t bytes() const;
  void clear();

 private:
  std::map<std::string, DVI*> entries;
  // Why each null entry failed.
  std::map<std::string, ParseFailure> reasons;
  std::size_t byteLimit;
  std::size_t heldBytes;
};

// A miss that finds more entries than this empties the whole cache before its result is
// stored, so the cache never holds more than one entry beyond it.
constexpr std::size_t kDviCacheEntryLimit = 10000;

// Serialises every typesetting run: the engine never runs twice at once.
extern boost::mutex parseMutex;

// Guards the cache (and the remembered timeouts) for the few moments of a lookup or a store, so
// that a cached label is answered while another label is being typeset. Taken after
// parseMutex when both are held, never before it.
extern boost::mutex dviCacheMutex;

// Made by the first request that passes the input checks; lives until the process ends.
extern DVICache* dviCache;

// The cache, made on first use. Call with dviCacheMutex held.
DVICache& sharedDviCache();

// Whether the cache has been made yet (for tests: rejected requests must not make it).
bool dviCacheExists();

}  // namespace zorlatex

#endif
