#ifndef ZOR_ENGINE_ENGINE_STAGING_DIR_H
#define ZOR_ENGINE_ENGINE_STAGING_DIR_H

#include <cstddef>
#include <streambuf>
#include <string>

namespace tex_base {

// Every staging directory is named after this prefix (then six random characters).
extern const char kStagingDirectoryPrefix[];

// Where staging directories are made: TMPDIR when it is an absolute path of plain characters,
// else /tmp. Plain characters only, because the path ends up in kpathsea search paths, where
// ':', '$', '~', '!' and braces have meanings of their own.
std::string stagingParentDirectory();

// The private directory of one engine run, removed with everything in it when the object goes.
// It holds two subdirectories: `in`, the files TeX reads (staged support files, the document,
// the kpathsea configuration), and `out`, TeX's working directory, where it writes. TeX may write
// only below its working directory, so nothing it writes can replace what it reads.
class StagingDirectory {
 public:
  StagingDirectory();
  ~StagingDirectory();
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;

  // Makes the directory (mode 0700) and its two subdirectories; false when that fails.
  bool create();

  const std::string& path() const { return path_; }
  const std::string& inputPath() const { return inputPath_; }
  const std::string& outputPath() const { return outputPath_; }
  // Open descriptor of `out`, for the child to change into.
  int outputDirectoryDescriptor() const { return outputFd_; }

  // Writes the whole of `content` as the input file `name`, a plain file name that is not there
  // yet. False when it cannot be written or is larger than `maxBytes`.
  bool addInput(const std::string& name, std::streambuf& content, std::size_t maxBytes);
  bool addInputText(const std::string& name, const std::string& text);

  // Removes everything TeX wrote, so that a later run cannot pass off an earlier run's output
  // as its own.
  void clearOutputs();

  // The content of TeX's output file `name`; false when it is missing, not a regular file or
  // larger than `maxBytes`.
  bool readOutput(const std::string& name, std::size_t maxBytes, std::string* content) const;

 private:
  void removeAll();

  std::string path_;
  std::string inputPath_;
  std::string outputPath_;
  int rootFd_;
  int inputFd_;
  int outputFd_;
};

}  // namespace tex_base

#endif
