#ifndef ZOR_LATEX_DVI_CACHE_H
#define ZOR_LATEX_DVI_CACHE_H

#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <map>
#include <string>

#include "zorlatex/dvi.h"

namespace zorlatex {

// Typeset results by body text, so that a text already typeset does not reach the engine again.
// A null entry remembers a text whose engine run failed. Every use happens under parseMutex.
class DVICache {
 public:
  DVICache();
  ~DVICache();
  DVICache(const DVICache&) = delete;
  DVICache& operator=(const DVICache&) = delete;

  // False when `key` is absent (`*out` untouched); otherwise true with `*out` null for a
  // remembered failure, or a new copy of the cached DVI that the caller owns.
  bool lookup(const std::string& key, DVI** out);
  // Enters an absent `key` with a copy of `dvi`, or with null; the caller keeps `dvi`.
  void store(const std::string& key, const DVI* dvi);
  // Entries, remembered failures included.
  std::size_t size() const;
  void clear();

 private:
  std::map<std::string, DVI*> entries;
};

// A miss that finds more entries than this empties the whole cache before its result is
// stored, so the cache never holds more than one entry beyond it.
constexpr std::size_t kDviCacheEntryLimit = 10000;

// Serialises every typesetting run and every use of the cache.
extern boost::mutex parseMutex;

// Made by the first request that passes the input checks; lives until the process ends.
extern DVICache* dviCache;

// The cache, made on first use. Call with parseMutex held.
DVICache& sharedDviCache();

// Whether the cache has been made yet (for tests: rejected requests must not make it).
bool dviCacheExists();

}  // namespace zorlatex

#endif
