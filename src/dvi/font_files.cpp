/*
 * Finds and reads the font support files of one directory: pdftex.map, encoding files, Type 1
 * outlines and virtual fonts. forDirectory hands out one shared FontFiles per directory string.
 * Each public call takes the object's mutex, lets loadOnce read the map and list the three
 * subdirectories on first use, and then answers from those sets and the caches. describeOutline
 * fills a GlyphFont from its map entry, its outline path and its encoding's glyph names;
 * virtualFont parses a .vf file and caches the result. Files that fail to read or parse are cached
 * as null and are not tried again.
 */
#include "dvi/font_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "dvi/encoding_file.h"

namespace zorlatex {
namespace dvi {

namespace {

const char kMapName[] = "pdftex.map";
const char kOutlineDir[] = "type1";
const char kEncodingDir[] = "enc";
const char kVfDir[] = "vf";

// The names of the regular files in `directory` ending in `suffix`, without it when `strip`.
std::set<std::string> listFiles(const std::string& directory, const std::string& suffix,
                                bool strip) {
  std::set<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // This skips hidden entries starting with '.', names that do not end in the suffix, and names
    // no longer than the suffix; with an empty suffix, that last test only drops empty names.
    if (name.size() <= suffix.size() || name[0] == '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    names.insert(strip ? name.substr(0, name.size() - suffix.size()) : name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace

bool readWholeFile(const std::string& path, std::size_t limit, std::string& bytes) {
  // O_NONBLOCK keeps the open of a FIFO from blocking before fstat rejects it as not a regular
  // file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<unsigned long long>(info.st_size) <= limit;
  std::string out;
  if (ok) {
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      // A read cut short by a signal is retried; any other error fails, and 0 means end of file.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      if (out.size() + static_cast<std::size_t>(got) > limit) {
        ok = false;
        break;
      }
      out.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  // On failure `bytes` keeps its old contents.
  if (ok) bytes = std::move(out);
  return ok;
}

FontFiles::FontFiles(std::string directory) : directory_(std::move(directory)) {}

std::shared_ptr<FontFiles> FontFiles::forDirectory(const std::string& directory) {
  // Function-local statics are initialised once, even when the first calls come from several
  // threads at once.
  static std::mutex mutex;
  // Never freed: a host may lay out labels while the process exits.
  static auto* known = new std::map<std::string, std::shared_ptr<FontFiles>>;
  std::lock_guard<std::mutex> lock(mutex);
  // The key is the directory string exactly, so spellings such as "a" and "a/" get separate
  // objects.
  std::shared_ptr<FontFiles>& files = (*known)[directory];
  if (!files) files = std::make_shared<FontFiles>(directory);
  return files;
}

// The directories are listed once, so that a name the tree lacks costs no file system call,
// whatever names a DVI makes up.
void FontFiles::loadOnce() {
  if (loaded_) return;
  // The flag is set before anything is read, so a missing map or subdirectory is never looked for
  // again. Callers hold mutex_ while this runs.
  loaded_ = true;
  std::string text;
  if (readWholeFile(directory_ + "/" + kMapName, kMaxMapBytes, text)) {
    std::istringstream in(text);
    map_.read(in);
  }
  outlines_ = listFiles(directory_ + "/" + kOutlineDir, "", false);
  encodings_ = listFiles(directory_ + "/" + kEncodingDir, ".enc", false);
  virtuals_ = listFiles(directory_ + "/" + kVfDir, ".vf", true);
}

std::shared_ptr<const std::vector<std::string>> FontFiles::encoding(const std::string& file) {
  const auto cached = encodingCache_.find(file);
  if (cached != encodingCache_.end()) return cached->second;
  std::shared_ptr<const std::vector<std::string>> names;
  std::string text;
  std::vector<std::string> parsed;
  // An encoding file that is not in the enc/ listing gives null without any file system call.
  if (encodings_.count(file) != 0 &&
      readWholeFile(directory_ + "/" + kEncodingDir + "/" + file, kMaxEncodingBytes, text) &&
      parseEncodingFile(text, parsed)) {
    names = std::make_shared<const std::vector<std::string>>(std::move(parsed));
  }
  // Only names the map gives are ever asked for, so the cache stays as small as the map.
  encodingCache_.emplace(file, names);
  return names;
}

void FontFiles::describeOutline(GlyphFont& font) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadOnce();
  // Every field is reset first, so a GlyphFont reused from another font keeps none of that font's
  // outline data.
  font.outlineFile.clear();
  font.glyphNames.clear();
  font.slant = 0;
  font.extend = 1;
  font.hasOutline = false;
  const FontMapEntry* entry = map_.find(font.name);
  if (entry == nullptr) return;
  font.slant = entry->slant;
  font.extend = entry->extend;
  if (entry->fontFile.empty() || outlines_.count(entry->fontFile) == 0) return;
  font.outlineFile = directory_ + "/" + kOutlineDir + "/" + entry->fontFile;
  if (!entry->encodingFile.empty()) {
    const std::shared_ptr<const std::vector<std::string>> names = encoding(entry->encodingFile);
    // When the named encoding cannot be read, outlineFile stays set, but hasOutline stays false
    // and there are no glyph names.
    if (!names) return;
    font.glyphNames = *names;
  }
  font.hasOutline = true;
}

std::shared_ptr<const VfFont> FontFiles::virtualFont(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadOnce();
  // Names with no .vf file in the listing return before the cache is searched, so the cache only
  // ever holds listed names.
  if (virtuals_.count(name) == 0) return nullptr;
  const auto cached = vfCache_.find(name);
  if (cached != vfCache_.end()) return cached->second;
  std::shared_ptr<const VfFont> font;
  std::string bytes;
  VfFont parsed;
  if (readWholeFile(directory_ + "/" + kVfDir + "/" + name + ".vf", kMaxVfBytes, bytes) &&
      parseVf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), parsed)) {
    font = std::make_shared<const VfFont>(std::move(parsed));
  }
  vfCache_.emplace(name, font);
  return font;
}

}  // namespace dvi
}  // namespace zorlatex
