#ifndef ZORLATEX_DVI_FONT_FILES_H
#define ZORLATEX_DVI_FONT_FILES_H

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dvi/font_map.h"
#include "dvi/vf_file.h"
#include "zorlatex/glyph_layout.h"

namespace zorlatex {
namespace dvi {

// The files that draw TeX's fonts, which hosts need and TeX does not, in one directory of the
// support tree (kept apart from TeX's files, so that they are never staged for TeX):
//
//   <directory>/pdftex.map   the font map: outline, encoding file, slant and extension by font
//   <directory>/enc/         the encoding files it names
//   <directory>/type1/       the outlines it names
//   <directory>/vf/          the virtual fonts of the tree's metrics
//
// Files are read on first use and kept: the map, each encoding file and each virtual font are
// read once for the life of the object. Safe to use from several threads at once.
class FontFiles {
 public:
  explicit FontFiles(std::string directory);

  // The object for `directory`, made once per process and kept.
  static std::shared_ptr<FontFiles> forDirectory(const std::string& directory);

  // Fills in the outline fields of `font` from its name.
  void describeOutline(GlyphFont& font);
  // The virtual font called `name`, or null when the tree has none (or it cannot be read).
  std::shared_ptr<const VfFont> virtualFont(const std::string& name);

  // Largest files read; anything longer is not taken for one of its kind.
  static constexpr std::size_t kMaxMapBytes = 4 << 20;
  static constexpr std::size_t kMaxEncodingBytes = 256 << 10;
  static constexpr std::size_t kMaxVfBytes = 1 << 20;

 private:
  void loadOnce();
  std::shared_ptr<const std::vector<std::string>> encoding(const std::string& file);

  const std::string directory_;
  std::mutex mutex_;
  bool loaded_ = false;
  FontMap map_;
  std::set<std::string> outlines_;   // file names in type1/
  std::set<std::string> encodings_;  // file names in enc/
  std::set<std::string> virtuals_;   // font names with a file in vf/
  std::map<std::string, std::shared_ptr<const std::vector<std::string>>> encodingCache_;
  std::map<std::string, std::shared_ptr<const VfFont>> vfCache_;
};

// Reads at most `limit` bytes of the regular file at `path` into `bytes`; false when it is not a
// regular file, cannot be read or is longer than `limit`.
bool readWholeFile(const std::string& path, std::size_t limit, std::string& bytes);

}  // namespace dvi
}  // namespace zorlatex

#endif
