#include "latex/dvi_cache.h"

#include <memory>
#include <utility>

namespace zorlatex {

boost::mutex parseMutex;
boost::mutex dviCacheMutex;
DVICache* dviCache = nullptr;

namespace {

// A separate allocation with the same bytes; the cache's own copies are never handed out.
std::unique_ptr<DVI> copyOf(const DVI& source) {
  return std::unique_ptr<DVI>(new DVI(source.getData(), source.getLength()));
}

}  // namespace

DVICache::DVICache(std::size_t byteLimit) : byteLimit(byteLimit), heldBytes(0) {}

DVICache::~DVICache() { clear(); }

bool DVICache::lookup(const std::string& key, DVI** out) {
  ParseFailure ignored;
  return lookup(key, out, &ignored);
}

bool DVICache::lookup(const std::string& key, DVI** out, ParseFailure* failure) {
  std::map<std::string, DVI*>::const_iterator found = entries.find(key);
  if (found == entries.end()) return false;
  if (found->second != nullptr) {
    *out = copyOf(*found->second).release();
    *failure = ParseFailure{ParseFailureKind::None, std::string()};
    return true;
  }
  *out = nullptr;
  std::map<std::string, ParseFailure>::const_iterator reason = reasons.find(key);
  *failure = reason != reasons.end() ? reason->second
                                     : ParseFailure{ParseFailureKind::TeXError, "TeX reported an error"};
  return true;
}

void DVICache::store(const std::string& key, const DVI* dvi) {
  const std::size_t entryBytes = key.size() + (dvi == nullptr ? 0 : dvi->getLength());
  if (entryBytes > byteLimit) return;
  if (entryBytes > byteLimit - heldBytes) clear();
  // The copy is made first: if the map cannot grow, the copy is freed and the key stays
  // absent, so the text is simply typeset again next time.
  std::unique_ptr<DVI> copy;
  if (dvi != nullptr) copy = copyOf(*dvi);
  std::pair<std::map<std::string, DVI*>::iterator, bool> inserted =
      entries.insert(std::make_pair(key, copy.get()));
  if (inserted.second) {
    copy.release();
    heldBytes += entryBytes;
  }
}

void DVICache::storeFailure(const std::string& key, const ParseFailure& failure) {
  const std::size_t entryBytes = 2 * key.size() + failure.message.size();
  if (entryBytes > byteLimit) return;
  if (entryBytes > byteLimit - heldBytes) clear();
  // The reason goes in first: if the map of entries cannot grow, no reason is left without one.
  if (entries.count(key) != 0) return;
  reasons[key] = failure;
  try {
    entries.insert(std::make_pair(key, static_cast<DVI*>(nullptr)));
  } catch (...) {
    reasons.erase(key);
    throw;
  }
  heldBytes += entryBytes;
}

std::size_t DVICache::size() const { return entries.size(); }

std::size_t DVICache::bytes() const { return heldBytes; }

void DVICache::clear() {
  for (std::map<std::string, DVI*>::value_type& entry : entries) {
    delete entry.second;
    entry.second = nullptr;
  }
  entries.clear();
  reasons.clear();
  heldBytes = 0;
}

DVICache& sharedDviCache() {
  if (dviCache == nullptr) dviCache = new DVICache();
  return *dviCache;
}

bool dviCacheExists() {
  boost::mutex::scoped_lock lock(dviCacheMutex);
  return dviCache != nullptr;
}

}  // namespace zorlatex
