#ifndef ZOR_LATEX_FILE_OPENER_H
#define ZOR_LATEX_FILE_OPENER_H

#include <ios>
#include <iosfwd>
#include <string>

#include "platform/tex_engine.h"

namespace zorlatex {

// Serves the TeX engine its support files (format, class, font metrics) from the installation
// tree. One opener is made for each engine run.
class MyFileOpener : public tex_base::FileOpener {
 public:
  // Takes the installation root from svKelvoRoot() once.
  MyFileOpener();
  ~MyFileOpener() override;

  // A new std::stringstream holding the whole of the first file called `name` found in the
  // search directories (in their fixed order), or null when there is none or the name could
  // leave the support tree.
  std::iostream* openFile(const std::string& name, std::ios_base::openmode mode) override;

 private:
  std::string tfmDir;
  std::string texDir;
  std::string latexBaseDir;
  std::string formatDir;
};

// Whether `name` stays inside whichever directory it is appended to: not empty, not absolute,
// no NUL byte, no ".." component.
bool isContainedSupportFileName(const std::string& name);

}  // namespace zorlatex

#endif
