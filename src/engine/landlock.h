#ifndef ZOR_ENGINE_LANDLOCK_H
#define ZOR_ENGINE_LANDLOCK_H

#include <cstdint>
#include <string>

namespace tex_base {

// The Landlock ABI version the running kernel offers; 0 when it offers none (too old, or
// Landlock disabled at boot).
int landlockAbiVersion();

// For tests of the path taken on kernels without Landlock: while set, landlockAbiVersion()
// reports 0 whatever the kernel offers.
void pretendLandlockIsMissingForTesting(bool missing);

// What a rule lets the confined process do with a file or below a directory. Rights the kernel's
// ABI does not know are left out when the rule is added.
enum class PathAccess {
  kExecute,       // run it as a program (also what the kernel checks for an ELF interpreter)
  kRead,          // read a file, or every file below a directory and list the directories
  kWriteExisting,  // write and truncate an existing file; no right to make or remove anything
  kRemove,         // list and remove the files and directories below a directory
  kRemoveEmptyDirectory  // remove an empty directory below a directory, nothing else
};

// A Landlock ruleset under construction, built in the parent so that the child only has to
// apply it. Every access right of the kernel's ABI is handled (file system, TCP bind and
// connect, abstract unix sockets and signals beyond the sandbox): whatever no rule allows is
// denied.
class LandlockRuleset {
 public:
  LandlockRuleset();
  ~LandlockRuleset();
  LandlockRuleset(const LandlockRuleset&) = delete;
  LandlockRuleset& operator=(const LandlockRuleset&) = delete;

  // Makes the ruleset; false when the kernel has no Landlock or refuses.
  bool create();
  // Adds a rule for `path` (symbolic links followed). False when the path cannot be opened or
  // the kernel refuses the rule.
  bool allow(const std::string& path, PathAccess access);
  // Same, for a path relative to the open directory `directory`.
  bool allowAt(int directory, const std::string& path, PathAccess access);

  // The ruleset's descriptor (close-on-exec), for landlock_restrict_self in the child; -1 before
  // create().
  int descriptor() const { return fd_; }

 private:
  bool allowDescriptor(int pathFd, PathAccess access);

  int fd_;
  std::uint64_t handledFs_;
};


}  // namespace tex_base

#endif
