#ifndef ZOR_LATEX_DISK_CACHE_H
#define ZOR_LATEX_DISK_CACHE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorlatex {

// Typeset DVI kept on disk, so that a label typeset by one process is not typeset again by the
// next. Behind the in-process cache; off unless ZOR_TEX_CACHE_DIR names a directory.
//
// Each entry is one file named by the SHA-256 of the body text and the engine's result identity
// (support tree and pdfTeX version), holding a checksum of its name and bytes. Only successes are
// stored. Files are written under a temporary name and renamed, so concurrent processes never
// see half an entry; an entry that fails its checks is never served and is removed. The
// directory must belong to this user and be closed to everyone else; otherwise there is no
// disk cache. When its entries pass the byte bound, the least recently used go first.
constexpr std::uint64_t kDiskCacheByteLimit = std::uint64_t(64) << 20;
// No entry larger than this is stored or read (the engine bounds a label's DVI well below it).
constexpr std::size_t kDiskCacheLargestEntry = std::size_t(4) << 20;

extern const char kDiskCacheDirVariable[];  // "ZOR_TEX_CACHE_DIR"

class DiskCache {
 public:
  // Opens `path` (absolute), making it and any missing parents with mode 0700. Not usable() when
  // it cannot be made or opened, or is not a directory of this user closed to group and others.
  explicit DiskCache(const std::string& path, std::uint64_t byteLimit = kDiskCacheByteLimit);
  ~DiskCache();
  DiskCache(const DiskCache&) = delete;
  DiskCache& operator=(const DiskCache&) = delete;

  bool usable() const { return directory_ >= 0; }
  const std::string& path() const { return path_; }

  // The DVI stored for `body` under `identity`: true with its bytes when a whole, undamaged
  // entry is there. A damaged or truncated entry is removed.
  bool load(const std::string& body, const std::string& identity, std::string* dvi);
  // Stores `dvi` for `body` under `identity`, then trims the directory to the byte bound.
  // False when nothing could be written (the cache is only an aid: callers go on).
  bool store(const std::string& body, const std::string& identity, const std::string& dvi);

  // The file name of an entry: 64 hexadecimal digits and ".dvi".
  static std::string entryName(const std::string& body, const std::string& identity);

 private:
  void trim();

  std::string path_;
  std::uint64_t byteLimit_;
  int directory_;
};

// The disk cache that ZOR_TEX_CACHE_DIR names now, or null when it is unset, not absolute or
// unusable. Kept open while the setting stays the same. Call with parseMutex held.
DiskCache* diskCacheFromEnvironment();

}  // namespace zorlatex

#endif
