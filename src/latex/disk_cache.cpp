/*
 * Keeps typeset DVI as files in one private directory, one file per body and identity pair, each
 * framed by a magic tag, a little-endian payload length and a SHA-256 over the file name and
 * payload. The constructor vets the directory once and keeps its descriptor, and load, store and
 * trim then work relative to it with openat, renameat and unlinkat. A store writes a randomly
 * named temporary, renames it over the entry name, then trims. A load checks every header field
 * and the checksum, deletes a file that fails, and refreshes the file's times so trim ranks it as
 * recently used. diskCacheFromEnvironment keeps one instance for the directory the environment
 * names.
 */
#include "latex/disk_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/sha256.h"

namespace zorlatex {

const char kDiskCacheDirVariable[] = "ZOR_TEX_CACHE_DIR";

namespace {

// An entry: magic, payload length (8 bytes, little-endian), SHA-256 of the entry's name and
// payload, payload.
const char kMagic[8] = {'Z', 'O', 'R', 'D', 'V', 'I', '0', '1'};
// 8 magic bytes, 8 length bytes and 32 checksum bytes, so the payload starts at offset 48.
constexpr std::size_t kHeaderSize = sizeof kMagic + 8 + 32;
const char kEntrySuffix[] = ".dvi";
const char kTemporaryPrefix[] = ".tmp-";
// A temporary file this old was left by a writer that died.
constexpr time_t kStaleTemporarySeconds = 3600;

// Hashing the name with the payload means an intact entry copied or renamed under another entry's
// name fails the check.
std::array<std::uint8_t, 32> entryChecksum(const std::string& name, const std::string& payload) {
  zor_platform::Sha256 digest;
  digest.update(name);
  digest.update(payload);
  return digest.finish();
}

bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// pread at offset `done` ignores the descriptor's file position; a zero read, from a file shorter
// than fstat said, fails instead of looping.
bool readAll(int fd, char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd, data + done, length - done, static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool isEntryName(const std::string& name) {
  const std::size_t suffix = sizeof kEntrySuffix - 1;
  // Exactly 68 characters: 64 lowercase hexadecimal digits, then ".dvi"; trim neither counts nor
  // removes any other name.
  if (name.size() != 64 + suffix || name.compare(64, suffix, kEntrySuffix) != 0) return false;
  return std::all_of(name.begin(), name.begin() + 64,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Makes every missing directory on `path` with mode 0700; the last one is checked by the caller.
void makeDirectories(const std::string& path) {
  // The search starts at index 1, so a leading '/' yields no empty prefix: "/a/b" makes "/a", then
  // "/a/b". mkdir errors such as EEXIST are ignored.
  for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    if (!prefix.empty()) ::mkdir(prefix.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

// Each of the 4 draws gives 8 hexadecimal digits from its low 32 bits, so the name is the prefix
// and 32 digits.
std::string temporaryName() {
  static std::random_device source;
  static const char digits[] = "0123456789abcdef";
  std::string name(kTemporaryPrefix);
  for (int i = 0; i < 4; ++i) {
    unsigned int bits = source();
    for (int j = 0; j < 8; ++j, bits >>= 4) name.push_back(digits[bits & 15]);
  }
  return name;
}

}  // namespace

DiskCache::DiskCache(const std::string& path, std::uint64_t byteLimit)
    : path_(path), byteLimit_(byteLimit), directory_(-1) {
  // In each early return directory_ stays -1, so usable() is false and load and store refuse.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return;
  makeDirectories(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  // Another user's directory, or one that others may write to or read, could serve a label a
  // DVI it never produced or learn what labels were typeset.
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    ::close(fd);
    return;
  }
  directory_ = fd;
}

DiskCache::~DiskCache() {
  if (directory_ >= 0) ::close(directory_);
}

std::string DiskCache::entryName(const std::string& body, const std::string& identity) {
  // Length-prefixed, so that no identity and body can be shifted into another pair.
  return zor_platform::sha256Hex("zor-dvi-cache 1\n" + std::to_string(identity.size()) + "\n" + identity +
                                 body) +
         kEntrySuffix;
}

bool DiskCache::load(const std::string& body, const std::string& identity, std::string* dvi) {
  if (!usable() || identity.empty()) return false;
  const std::string name = entryName(body, identity);
  // O_NONBLOCK keeps the open from waiting on a FIFO under the entry name; the S_ISREG check that
  // follows then rejects it.
  Descriptor file(::openat(directory_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return false;
  struct stat st;
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  bool whole = false;
  std::string payload;
  // A file shorter than a header or longer than header plus kDiskCacheLargestEntry leaves `whole`
  // false and is removed below.
  if (st.st_size >= static_cast<off_t>(kHeaderSize) &&
      static_cast<std::uint64_t>(st.st_size) <= kHeaderSize + kDiskCacheLargestEntry) {
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    if (readAll(file.get(), &bytes[0], bytes.size()) && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0) {
      std::uint64_t length = 0;
      // Byte i of the field holds bits 8*i to 8*i+7, so the loop starts at the most significant
      // byte, 7.
      for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(bytes[sizeof kMagic + i]);
      // The stored length must equal what follows the header exactly, so a truncated or padded
      // file is rejected before hashing.
      if (length == bytes.size() - kHeaderSize) {
        payload = bytes.substr(kHeaderSize);
        const std::array<std::uint8_t, 32> sum = entryChecksum(name, payload);
        whole = std::memcmp(sum.data(), bytes.data() + sizeof kMagic + 8, sum.size()) == 0;
      }
    }
  }
  if (!whole) {
    ::unlinkat(directory_, name.c_str(), 0);
    return false;
  }
  // Used now: the bound removes the least recently used entries first.
  ::futimens(file.get(), nullptr);
  dvi->swap(payload);
  return true;
}

bool DiskCache::store(const std::string& body, const std::string& identity, const std::string& dvi) {
  // An empty identity is refused here as in load, so no entry is ever made or read for it.
  if (!usable() || identity.empty() || dvi.size() > kDiskCacheLargestEntry) return false;
  const std::string name = entryName(body, identity);
  std::string entry(kMagic, sizeof kMagic);
  std::uint64_t length = dvi.size();
  // Least significant byte first: a 1000-byte DVI (0x3E8) gives E8 03 and six zero bytes.
  for (int i = 0; i < 8; ++i, length >>= 8) entry.push_back(static_cast<char>(length & 0xFF));
  const std::array<std::uint8_t, 32> sum = entryChecksum(name, dvi);
  entry.append(reinterpret_cast<const char*>(sum.data()), sum.size());
  entry += dvi;

  std::string temporary;
  int fd = -1;
  // O_EXCL makes an existing name fail with EEXIST, and then another name is tried, up to 8 times;
  // any other error ends the store.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = temporaryName();
    fd = ::openat(directory_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  const bool written = writeAll(fd, entry.data(), entry.size());
  // The close result counts as well, since a write error can surface only at close.
  const bool closed = ::close(fd) == 0;
  // renameat replaces an existing entry in one step, so a reader opens either the old file or the
  // new one, whole; on any failure the temporary is removed.
  if (!written || !closed || ::renameat(directory_, temporary.c_str(), directory_, name.c_str()) != 0) {
    ::unlinkat(directory_, temporary.c_str(), 0);
    return false;
  }
  trim();
  return true;
}

void DiskCache::trim() {
  // A second descriptor is opened because closedir closes the one fdopendir took, and directory_
  // must stay open.
  const int listingFd = ::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listingFd < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listingFd), ::closedir);
  if (!listing) {
    ::close(listingFd);
    return;
  }
  struct Entry {
    std::string name;
    std::uint64_t bytes;
    struct timespec used;
  };
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  const time_t now = ::time(nullptr);
  while (struct dirent* item = ::readdir(listing.get())) {
    const std::string name(item->d_name);
    struct stat st;
    // fstatat without following links skips symbolic links, subdirectories and names removed
    // meanwhile.
    if (::fstatat(directory_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (name.compare(0, sizeof kTemporaryPrefix - 1, kTemporaryPrefix) == 0) {
      // Only temporaries older than an hour are removed; a younger one may still be written by
      // another process.
      if (now - st.st_mtime > kStaleTemporarySeconds) ::unlinkat(directory_, name.c_str(), 0);
      continue;
    }
    if (!isEntryName(name)) continue;
    entries.push_back(Entry{name, static_cast<std::uint64_t>(st.st_size), st.st_mtim});
    total += static_cast<std::uint64_t>(st.st_size);
  }
  if (total <= byteLimit_) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.used.tv_sec != b.used.tv_sec) return a.used.tv_sec < b.used.tv_sec;
    return a.used.tv_nsec < b.used.tv_nsec;
  });
  for (const Entry& entry : entries) {
    if (total <= byteLimit_) break;
    // ENOENT means another process removed the file already, so its bytes are subtracted all the
    // same.
    if (::unlinkat(directory_, entry.name.c_str(), 0) == 0 || errno == ENOENT) total -= entry.bytes;
  }
}

// The environment is read on every call; the same path keeps the same instance, so an unusable
// directory is not retried until the setting changes.
DiskCache* diskCacheFromEnvironment() {
  // Never destroyed: a host thread may still typeset while the process exits.
  static DiskCache* cache = nullptr;
  const char* setting = std::getenv(kDiskCacheDirVariable);
  if (setting == nullptr || setting[0] != '/') return nullptr;
  if (cache == nullptr || cache->path() != setting) {
    // The new cache is built before the old one is deleted.
    std::unique_ptr<DiskCache> opened(new DiskCache(setting));
    delete cache;
    cache = opened.release();
  }
  return cache->usable() ? cache : nullptr;
}

}  // namespace zorlatex
