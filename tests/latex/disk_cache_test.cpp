// The DVI cache on disk: entries keyed by body and identity, never served when damaged, a
// private directory or none at all, a byte bound that drops the least recently used first,
// concurrent writers, and a parse in a fresh process served from disk without the engine.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "latex/disk_cache.h"
#include "latex/support/parse_helpers.h"
#include "latex/support/scripted_engine.h"
#include "support/temp_dir.h"

namespace {

using zor_test::directoryEntries;
using zor_test::pathExists;
using zor_test::readFile;
using zor_test::TempDir;
using zor_test::writeFile;
using zorlatex::DiskCache;

// Entry files are this header followed by the payload: a 9-byte payload gives a 57-byte file, and
// offset kHeader + 100 falls inside a 300-byte payload.
constexpr std::size_t kHeader = 48;

// A failed lookup and a stored payload both come back as one string, so tests compare them with a
// single EXPECT_EQ; payloads may hold NUL bytes.
std::string load(DiskCache& cache, const std::string& body, const std::string& identity) {
  std::string dvi = "<none>";
  if (!cache.load(body, identity, &dvi)) return "<none>";
  return dvi;
}

// lstat leaves a symbolic link unresolved; only the permission bits are kept, and a failed stat
// gives 0, which matches none of the expected modes.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Access and modification times both get the same whole second; a failed ASSERT here ends only
// this helper, not the calling test.
void setTimes(const std::string& path, time_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// Each test gets a fresh temporary directory; path_ names a subdirectory that does not exist yet,
// so the cache itself has to create it.
class DiskCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.path() + "/cache";
  }
  std::string entryPath(const std::string& body, const std::string& identity) const {
    return path_ + "/" + DiskCache::entryName(body, identity);
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(DiskCacheTest, EntriesAreKeyedByBodyAndIdentity) {
  DiskCache cache(path_);
  ASSERT_TRUE(cache.usable());
  EXPECT_EQ(0700u, modeOf(path_));
  // The payload holds an embedded NUL, so the length of 9 has to be given explicitly.
  ASSERT_TRUE(cache.store(" body", "tree-1 pdfTeX-a", std::string("DVI\0bytes", 9)));
  EXPECT_EQ(std::string("DVI\0bytes", 9), load(cache, " body", "tree-1 pdfTeX-a"));
  EXPECT_EQ("<none>", load(cache, " body", "tree-1 pdfTeX-b"));
  EXPECT_EQ("<none>", load(cache, " other", "tree-1 pdfTeX-a"));
  // The identity's length is part of the key: no split of identity and body collides.
  EXPECT_NE(DiskCache::entryName("b", "ab"), DiskCache::entryName("ab", "a"));
  // Without an identity nothing is stored or served.
  EXPECT_FALSE(cache.store(" body", "", "x"));
  EXPECT_EQ("<none>", load(cache, " body", ""));
  // The store with an empty identity left nothing behind, so the directory holds exactly the one
  // entry.
  EXPECT_EQ(std::vector<std::string>{DiskCache::entryName(" body", "tree-1 pdfTeX-a")}, directoryEntries(path_));
  EXPECT_EQ(0600u, modeOf(entryPath(" body", "tree-1 pdfTeX-a")));
  EXPECT_EQ(kHeader + 9, readFile(entryPath(" body", "tree-1 pdfTeX-a")).size());
}

TEST_F(DiskCacheTest, DamagedEntryIsNeverServedAndIsReplaced) {
  const std::string payload(300, 'd');
  struct Case {
    const char* label;
    std::function<std::string(const std::string&)> damage;
  };
  // A complete, well-formed entry made in a scratch cache for another key, used to check that a
  // valid file under the wrong name is rejected too.
  const std::string otherEntry = [&] {
    DiskCache scratch(dir_.path() + "/scratch");
    scratch.store(" another", "id", payload);
    return readFile(dir_.path() + "/scratch/" + DiskCache::entryName(" another", "id"));
  }();
  const Case cases[] = {
      {"empty file", [](const std::string&) { return std::string(); }},
      {"header cut short", [](const std::string& e) { return e.substr(0, 20); }},
      {"payload cut by one byte", [](const std::string& e) { return e.substr(0, e.size() - 1); }},
      {"a byte appended", [](const std::string& e) { return e + "x"; }},
      {"payload byte changed", [](std::string e) { e[kHeader + 100] ^= 1; return e; }},
      {"checksum byte changed", [](std::string e) { e[20] ^= 0x40; return e; }},
      {"magic changed", [](std::string e) { e[0] = 'X'; return e; }},
      {"length field too large", [](std::string e) { e[10] = 1; return e; }},
      {"another key's whole entry", [&otherEntry](const std::string&) { return otherEntry; }},
  };
  DiskCache cache(path_);
  ASSERT_TRUE(cache.usable());
  // One cache object serves every case; each round stores afresh before damaging, so no case sees
  // the previous one's file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(cache.store(" label", "id", payload));
    const std::string file = entryPath(" label", "id");
    ASSERT_TRUE(writeFile(file, c.damage(readFile(file))));
    EXPECT_EQ("<none>", load(cache, " label", "id"));
    // A rejected entry is deleted, not just skipped, and the store that follows writes it again in
    // full.
    EXPECT_FALSE(pathExists(file));
    ASSERT_TRUE(cache.store(" label", "id", payload));
    EXPECT_EQ(payload, load(cache, " label", "id"));
  }
}

TEST_F(DiskCacheTest, OnlyAPrivateDirectoryOfThisUserIsUsed) {
  struct Case {
    const char* label;
    std::function<std::string(const std::string& base)> prepare;  // the path to open
    bool usable;
  };
  const Case cases[] = {
      {"missing, with missing parents", [](const std::string& b) { return b + "/a/b/c"; }, true},
      {"existing, private", [](const std::string& b) { ::mkdir((b + "/p").c_str(), 0700); return b + "/p"; }, true},
      {"readable by others", [](const std::string& b) {
         ::mkdir((b + "/r").c_str(), 0700);
         ::chmod((b + "/r").c_str(), 0755);
         return b + "/r";
       }, false},
      {"open to the group", [](const std::string& b) {
         ::mkdir((b + "/g").c_str(), 0700);
         ::chmod((b + "/g").c_str(), 0710);
         return b + "/g";
       }, false},
      {"a symbolic link to a private directory", [](const std::string& b) {
         ::mkdir((b + "/target").c_str(), 0700);
         ::symlink((b + "/target").c_str(), (b + "/link").c_str());
         return b + "/link";
       }, false},
      {"a file", [](const std::string& b) { writeFile(b + "/file", "x"); return b + "/file"; }, false},
      {"relative", [](const std::string&) { return std::string("relative/cache"); }, false},
      {"empty", [](const std::string&) { return std::string(); }, false},
  };
  // A new cache per case; its store must succeed exactly when the cache reports itself usable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = c.prepare(dir_.path());
    DiskCache cache(path);
    EXPECT_EQ(c.usable, cache.usable());
    EXPECT_EQ(c.usable, cache.store(" x", "id", "dvi"));
  }
  // The missing-parents case created the intermediate directories too, and with the private mode.
  EXPECT_EQ(0700u, modeOf(dir_.path() + "/a/b"));
  // Only root can give a directory to another user, so this case runs only then.
  if (::geteuid() == 0) {
    // Another user's private directory.
    ::mkdir((dir_.path() + "/foreign").c_str(), 0700);
    ASSERT_EQ(0, ::chown((dir_.path() + "/foreign").c_str(), 65534, 65534));
    EXPECT_FALSE(DiskCache(dir_.path() + "/foreign").usable());
  }
}

TEST_F(DiskCacheTest, ByteBoundRemovesTheLeastRecentlyUsedFirst) {
  const std::string payload(1000, 'p');
  // The bound holds exactly three entries: 3 × (48 + 1000) = 3144 bytes, so storing a fourth must
  // remove one.
  DiskCache cache(path_, 3 * (kHeader + payload.size()));
  ASSERT_TRUE(cache.usable());
  // Times are set explicitly and in ascending order, so the order of use does not depend on the
  // clock's resolution during the stores.
  const time_t past = ::time(nullptr) - 1000;
  for (const char* body : {" a", " b", " c"}) ASSERT_TRUE(cache.store(body, "id", payload));
  setTimes(entryPath(" a", "id"), past);
  setTimes(entryPath(" b", "id"), past + 1);
  setTimes(entryPath(" c", "id"), past + 2);
  // Reading "a" makes it the most recently used: "b" is now the oldest.
  EXPECT_EQ(payload, load(cache, " a", "id"));
  ASSERT_TRUE(cache.store(" d", "id", payload));
  EXPECT_TRUE(pathExists(entryPath(" a", "id")));
  EXPECT_FALSE(pathExists(entryPath(" b", "id")));
  EXPECT_TRUE(pathExists(entryPath(" c", "id")));
  EXPECT_TRUE(pathExists(entryPath(" d", "id")));
}

// A temporary file aged two hours is removed by the next store, while one with a current time is
// left alone.
TEST_F(DiskCacheTest, TemporaryFilesOfDeadWritersAreSwept) {
  DiskCache cache(path_);
  ASSERT_TRUE(cache.usable());
  ASSERT_TRUE(writeFile(path_ + "/.tmp-0000dead", "half an entry"));
  setTimes(path_ + "/.tmp-0000dead", ::time(nullptr) - 7200);
  ASSERT_TRUE(writeFile(path_ + "/.tmp-00001ive", "being written"));
  ASSERT_TRUE(cache.store(" x", "id", "dvi"));
  EXPECT_FALSE(pathExists(path_ + "/.tmp-0000dead"));
  EXPECT_TRUE(pathExists(path_ + "/.tmp-00001ive"));
}

// Each key gets its own length and fill byte (key 0: 200 'a's, key 7: 459 'h's), so bytes from the
// wrong key or a cut entry never compare equal.
std::string payloadFor(int key) { return std::string(200 + key * 37, static_cast<char>('a' + key)); }

TEST_F(DiskCacheTest, ConcurrentWritersNeverLeaveAHalfEntry) {
  constexpr int kWriters = 4;
  constexpr int kKeys = 8;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      DiskCache cache(path_, 5 * 1024);  // small: writers also remove each other's entries
      int bad = 0;
      for (int round = 0; round < 300; ++round) {
        // Writers overlap on some keys: writer 0 cycles through all eight, writer 1 through the
        // even ones, writer 3 only through 0 and 4.
        const int key = (round * (w + 1)) % kKeys;
        if (!cache.store(" key " + std::to_string(key), "id", payloadFor(key))) ++bad;
        const int other = (round + w) % kKeys;
        std::string got;
        // A missing entry is fine, since another writer may have removed it; only wrong bytes
        // count as bad.
        if (cache.load(" key " + std::to_string(other), "id", &got) && got != payloadFor(other)) ++bad;
      }
      ::_exit(bad == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    // A child passes only by exiting normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DiskCache cache(path_);
  for (const std::string& name : directoryEntries(path_)) {
    // No name may begin with the temporary prefix once all writers are done.
    EXPECT_NE(0u, name.find(".tmp-")) << "left behind: " << name;
  }
  int served = 0;
  for (int key = 0; key < kKeys; ++key) {
    std::string got;
    if (cache.load(" key " + std::to_string(key), "id", &got)) {
      EXPECT_EQ(payloadFor(key), got);
      ++served;
    }
  }
  EXPECT_GT(served, 0);
}

// Through the parser: a text typeset in one process is served in the next without the engine.
class DiskCacheParseTest : public DiskCacheTest {
 protected:
  // The variable points the parser's disk cache at this test's directory; the scripted engine is
  // reset so counters start at zero.
  void SetUp() override {
    DiskCacheTest::SetUp();
    scripted_engine::reset();
    ::setenv(zorlatex::kDiskCacheDirVariable, path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(zorlatex::kDiskCacheDirVariable);
    scripted_engine::reset();
  }
  // Typesets in a child process (whose in-process cache then goes with it); its exit status
  // says whether the engine ran once and the parse came out as `expectOk`.
  bool typesetInAnotherProcess(const std::string& text, bool succeed) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      scripted_engine::script().succeed = succeed;
      const bool ok = latex_test::typeset({text}).ok;
      ::_exit(ok == succeed && scripted_engine::script().processed == 1 ? 0 : 1);
    }
    int status = 0;
    // A failed fork gives a negative pid, which counts as failure here.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(DiskCacheParseTest, FreshProcessIsServedFromDiskWithoutTheEngine) {
  scripted_engine::script().identity = "tree-1 pdfTeX-a";
  ASSERT_TRUE(typesetInAnotherProcess("from disk", true));
  ASSERT_EQ(1u, directoryEntries(path_).size());

  // This process never typeset the text, and its engine would fail now.
  scripted_engine::script().succeed = false;
  latex_test::ParseResult r = latex_test::typeset({"from disk"});
  ASSERT_TRUE(r.ok);
  // The served bytes are the stored document, whose body keeps the leading blank of the join.
  EXPECT_EQ(latex_test::kPrefix + " from disk" + latex_test::kSuffix, latex_test::bytesOf(*r.dvi));
  EXPECT_EQ(0, scripted_engine::script().processed);
  // From then on the in-process cache answers, in front of the disk.
  const int identityRequests = scripted_engine::script().identityRequests;
  EXPECT_TRUE(latex_test::typeset({"from disk"}).ok);
  EXPECT_EQ(identityRequests, scripted_engine::script().identityRequests);
}

TEST_F(DiskCacheParseTest, OtherIdentitiesFailuresAndNoIdentityAreNotShared) {
  scripted_engine::script().identity = "tree-1 pdfTeX-a";
  ASSERT_TRUE(typesetInAnotherProcess("typeset by tree 1", true));
  ASSERT_TRUE(typesetInAnotherProcess("\\failed", false));
  // The failed run stored nothing, so only the successful text has an entry.
  EXPECT_EQ(1u, directoryEntries(path_).size());

  scripted_engine::script().identity = "tree-2 pdfTeX-a";
  EXPECT_TRUE(latex_test::typeset({"typeset by tree 1"}).ok);
  // Under a different identity the stored entry does not match, and the engine runs once.
  EXPECT_EQ(1, scripted_engine::script().processed);

  scripted_engine::script().identity = "";
  EXPECT_TRUE(latex_test::typeset({"no identity"}).ok);
  // With an empty identity the parse still succeeds, but no entry is written.
  EXPECT_EQ(2u, directoryEntries(path_).size());  // tree 1's entry and tree 2's
}

}  // namespace
