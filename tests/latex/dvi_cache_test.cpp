/*
 * Tests DVICache through store, lookup, clear, size and bytes. store keeps a copy of the given
 * DVI, or records a null as a failure. lookup writes a fresh copy that the caller must delete, or
 * null for a failure, and leaves out untouched on a miss. A byte bound counts each entry's key
 * plus its DVI length, and a store that would pass the bound empties the cache first. The last
 * test checks the process-wide cache under parseMutex.
 */
#include "latex/dvi_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zorlatex/dvi.h"

namespace {

using zorlatex::DVI;
using zorlatex::DVICache;

// copy dies when this returns, yet the tests later read and write the DVI's bytes, so they rely on
// DVI keeping bytes of its own.
std::unique_ptr<DVI> makeDvi(const std::string& bytes) {
  std::vector<unsigned char> copy(bytes.begin(), bytes.end());
  copy.push_back(0);  // a valid pointer also for an empty text
  return std::unique_ptr<DVI>(new DVI(copy.data(), bytes.size()));
}

// Returns early on zero length so that getData is not read when there is nothing to read, as for a
// default-made DVI.
std::string bytesOf(const DVI& dvi) {
  if (dvi.getLength() == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(dvi.getData()), dvi.getLength());
}

// Never dereferenced: a pointer still equal to it after lookup shows that nothing was written to
// out.
DVI* const kUntouched = reinterpret_cast<DVI*>(0x1);

TEST(DviCacheTest, AbsentKeyLeavesTheOutParameterAlone) {
  DVICache cache;
  DVI* out = kUntouched;
  EXPECT_FALSE(cache.lookup(" x", &out));
  EXPECT_EQ(kUntouched, out);
  EXPECT_EQ(0u, cache.size());
}

TEST(DviCacheTest, EveryHitIsANewCopyIndependentOfTheStoredSource) {
  DVICache cache;
  std::unique_ptr<DVI> source = makeDvi("DVI bytes");
  cache.store(" a", source.get());
  // The cache keeps its own copy: the caller's DVI may change or go away.
  source->getData()[0] = 'X';
  source.reset();

  DVI* first = nullptr;
  DVI* second = nullptr;
  ASSERT_TRUE(cache.lookup(" a", &first));
  ASSERT_TRUE(cache.lookup(" a", &second));
  std::unique_ptr<DVI> ownFirst(first);
  std::unique_ptr<DVI> ownSecond(second);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  // Two hits give distinct objects with distinct buffers, and the caller owns each of them.
  EXPECT_NE(first, second);
  EXPECT_NE(first->getData(), second->getData());
  EXPECT_EQ("DVI bytes", bytesOf(*first));
  EXPECT_EQ("DVI bytes", bytesOf(*second));

  // Changing or freeing a handed-out copy leaves the cached one intact.
  first->getData()[0] = 'Y';
  ownFirst.reset();
  DVI* third = nullptr;
  ASSERT_TRUE(cache.lookup(" a", &third));
  std::unique_ptr<DVI> ownThird(third);
  EXPECT_EQ("DVI bytes", bytesOf(*third));
}

TEST(DviCacheTest, RememberedFailureIsAHitWithNull) {
  DVICache cache;
  // A stored null is a remembered failure: lookup counts it as a hit that writes null, and size
  // counts it as an entry.
  cache.store(" failed", nullptr);
  DVI* out = kUntouched;
  EXPECT_TRUE(cache.lookup(" failed", &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(1u, cache.size());
}

TEST(DviCacheTest, EmptyResultsAreCachedAsEmpty) {
  DVICache cache;
  // Both empty forms must come back as non-null copies of length 0, unlike a stored null.
  DVI defaultMade;
  std::unique_ptr<DVI> zeroLength = makeDvi("");
  cache.store(" default", &defaultMade);
  cache.store(" zero", zeroLength.get());
  for (const char* key : {" default", " zero"}) {
    SCOPED_TRACE(key);
    DVI* out = nullptr;
    ASSERT_TRUE(cache.lookup(key, &out));
    std::unique_ptr<DVI> own(out);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0u, out->getLength());
  }
}

TEST(DviCacheTest, KeysAreWholeByteStrings) {
  DVICache cache;
  std::unique_ptr<DVI> one = makeDvi("one");
  std::unique_ptr<DVI> two = makeDvi("two");
  cache.store(" x", one.get());
  cache.store(" x ", two.get());
  // Keys compare as whole byte strings, so spaces and case matter: these are three entries, and "
  // X" misses.
  cache.store("x", nullptr);
  EXPECT_EQ(3u, cache.size());

  DVI* out = nullptr;
  ASSERT_TRUE(cache.lookup(" x ", &out));
  std::unique_ptr<DVI> own(out);
  EXPECT_EQ("two", bytesOf(*out));
  DVI* absent = kUntouched;
  EXPECT_FALSE(cache.lookup(" X", &absent));
  EXPECT_EQ(kUntouched, absent);
}

TEST(DviCacheTest, ClearForgetsSuccessesAndFailures) {
  DVICache cache;
  std::unique_ptr<DVI> kept = makeDvi("kept");
  cache.store(" ok", kept.get());
  cache.store(" bad", nullptr);
  ASSERT_EQ(2u, cache.size());
  cache.clear();
  EXPECT_EQ(0u, cache.size());
  for (const char* key : {" ok", " bad"}) {
    DVI* out = kUntouched;
    EXPECT_FALSE(cache.lookup(key, &out));
    EXPECT_EQ(kUntouched, out);
  }
  // Usable again after a clear.
  cache.store(" ok", kept.get());
  DVI* out = nullptr;
  ASSERT_TRUE(cache.lookup(" ok", &out));
  std::unique_ptr<DVI> own(out);
  EXPECT_EQ("kept", bytesOf(*out));
}

TEST(DviCacheTest, StoreThatWouldPassTheByteBoundEmptiesTheCacheFirst) {
  // The default bound is 256 << 20 bytes; this test uses a bound of 100 instead.
  EXPECT_EQ(std::size_t(256) << 20, zorlatex::kDviCacheByteLimit);
  DVICache cache(100);
  // Each entry counts its key and its bytes: 2 + 38.
  std::unique_ptr<DVI> forty = makeDvi(std::string(38, 'd'));
  cache.store(" a", forty.get());
  cache.store(" b", forty.get());
  // A failure counts only its key: 40 + 40 + 2 = 82.
  cache.store(" c", nullptr);
  EXPECT_EQ(82u, cache.bytes());
  std::unique_ptr<DVI> eighteen = makeDvi(std::string(16, 'e'));
  // 2 + 16 brings the total to exactly 100, which the bound still allows.
  cache.store(" e", eighteen.get());
  EXPECT_EQ(100u, cache.bytes());
  EXPECT_EQ(4u, cache.size());

  // One byte more than the bound allows: the cache starts again from this entry.
  std::unique_ptr<DVI> one = makeDvi("x");
  // 82 + 18 + 3 = 103 > 100, so every earlier entry, failures included, is dropped and only " f"
  // remains.
  cache.store(" f", one.get());
  EXPECT_EQ(1u, cache.size());
  EXPECT_EQ(3u, cache.bytes());
  DVI* out = kUntouched;
  EXPECT_FALSE(cache.lookup(" a", &out));
  EXPECT_FALSE(cache.lookup(" c", &out));
  ASSERT_TRUE(cache.lookup(" f", &out));
  std::unique_ptr<DVI> owned(out);
  EXPECT_EQ("x", bytesOf(*owned));

  // An entry larger than the whole bound is not kept, and does not empty the cache.
  std::unique_ptr<DVI> huge = makeDvi(std::string(99, 'h'));
  // 2 + 99 = 101 passes the bound on its own.
  cache.store(" h", huge.get());
  EXPECT_EQ(1u, cache.size());
  EXPECT_FALSE(cache.lookup(" h", &out));

  cache.clear();
  EXPECT_EQ(0u, cache.bytes());
}

TEST(DviCacheTest, ProcessWideCacheIsMadeOnceUnderTheLock) {
  // Called with parseMutex held; both calls must give one object, the one zorlatex::dviCache
  // points at.
  boost::mutex::scoped_lock lock(zorlatex::parseMutex);
  zorlatex::DVICache& first = zorlatex::sharedDviCache();
  zorlatex::DVICache& second = zorlatex::sharedDviCache();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(zorlatex::dviCache, &first);
}

}  // namespace
