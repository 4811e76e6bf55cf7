/*
 * Asks the kernel once which Landlock ABI it offers, and builds rulesets that handle every right
 * that ABI knows, so anything no rule grants is denied. create() merges the rows of kRightsByAbi
 * up to the kernel's version into the ruleset attributes and keeps the file-system part in
 * handledFs_. allow() and allowAt() open the path with O_PATH and pass the descriptor to
 * allowDescriptor, which trims the requested rights to what the ruleset handles and what suits the
 * object. Rules can be added only after create() has succeeded.
 */
#include "engine/landlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tex_base {

namespace {

// The system's headers may predate the kernel: the ABI is spelled out here, as the kernel
// defines it (include/uapi/linux/landlock.h).
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif
#ifndef SYS_landlock_add_rule
#define SYS_landlock_add_rule 445
#endif

// With null attributes, size 0 and this flag, landlock_create_ruleset returns the ABI version
// instead of a descriptor.
const unsigned kCreateRulesetVersion = 1U << 0;
// Rule type for landlock_add_rule: rights granted on an open file or on everything beneath an open
// directory.
const int kRulePathBeneath = 1;

// The attribute structure as of ABI 6; an older kernel accepts it as long as the fields it does
// not know are zero.
struct RulesetAttributes {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;
  std::uint64_t scoped;
};

// Packed to match the kernel's layout: 12 bytes, with no padding after the 32-bit descriptor.
struct __attribute__((packed)) PathBeneathAttributes {
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
};

namespace fs {
const std::uint64_t kExecute = 1ULL << 0;
const std::uint64_t kWriteFile = 1ULL << 1;
const std::uint64_t kReadFile = 1ULL << 2;
const std::uint64_t kReadDir = 1ULL << 3;
const std::uint64_t kRemoveDir = 1ULL << 4;
const std::uint64_t kRemoveFile = 1ULL << 5;
const std::uint64_t kMakeChar = 1ULL << 6;
const std::uint64_t kMakeDir = 1ULL << 7;
const std::uint64_t kMakeReg = 1ULL << 8;
const std::uint64_t kMakeSock = 1ULL << 9;
const std::uint64_t kMakeFifo = 1ULL << 10;
const std::uint64_t kMakeBlock = 1ULL << 11;
const std::uint64_t kMakeSym = 1ULL << 12;
const std::uint64_t kRefer = 1ULL << 13;
const std::uint64_t kTruncate = 1ULL << 14;
const std::uint64_t kIoctlDev = 1ULL << 15;
// The rights that make sense on a file (the kernel refuses the others in a rule for a file).
const std::uint64_t kOnFiles = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDev;
}  // namespace fs

const std::uint64_t kNetBindTcp = 1ULL << 0;
const std::uint64_t kNetConnectTcp = 1ULL << 1;
const std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;
const std::uint64_t kScopeSignal = 1ULL << 1;

// What each ABI version added. A sandbox handles everything its kernel knows.
struct AbiRights {
  int abi;
  std::uint64_t fs;
  std::uint64_t net;
  std::uint64_t scoped;
};
// Rows must stay in ascending ABI order, because create() stops at the first row above the
// kernel's version. On ABI 3, for example, rows 1 to 3 give file-system bits 0 to 14, and the
// network and scope masks stay 0.
const AbiRights kRightsByAbi[] = {
    {1,
     fs::kExecute | fs::kWriteFile | fs::kReadFile | fs::kReadDir | fs::kRemoveDir | fs::kRemoveFile |
         fs::kMakeChar | fs::kMakeDir | fs::kMakeReg | fs::kMakeSock | fs::kMakeFifo | fs::kMakeBlock |
         fs::kMakeSym,
     0, 0},
    {2, fs::kRefer, 0, 0},
    {3, fs::kTruncate, 0, 0},
    {4, 0, kNetBindTcp | kNetConnectTcp, 0},
    {5, fs::kIoctlDev, 0, 0},
    {6, 0, 0, kScopeAbstractUnixSocket | kScopeSignal},
    // 7 added audit logging flags, no rights.
};

// Any value outside the enum gives 0, which allowDescriptor accepts without adding a rule.
std::uint64_t rightsFor(PathAccess access) {
  switch (access) {
    case PathAccess::kExecute:
      return fs::kExecute | fs::kReadFile;
    case PathAccess::kRead:
      return fs::kReadFile | fs::kReadDir;
    case PathAccess::kWriteExisting:
      // On ABI 1 and 2, kTruncate is masked off in allowDescriptor, because the ruleset does not
      // handle it.
      return fs::kWriteFile | fs::kTruncate | fs::kReadFile;
    case PathAccess::kRemove:
      return fs::kReadDir | fs::kRemoveFile | fs::kRemoveDir;
    case PathAccess::kRemoveEmptyDirectory:
      return fs::kRemoveDir;
  }
  return 0;
}

// Atomic, so a test can flip it while other threads ask for the version.
std::atomic<bool> pretendMissing(false);

int queryAbiVersion() {
  // A negative result, for example on a kernel without the syscall, is reported as 0.
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  return version > 0 ? static_cast<int>(version) : 0;
}

}  // namespace

int landlockAbiVersion() {
  // Checked before the cached value, so the switch works even after the real version was stored.
  if (pretendMissing.load()) return 0;
  // The kernel does not change under a running process.
  static const int version = queryAbiVersion();
  return version;
}

void pretendLandlockIsMissingForTesting(bool missing) { pretendMissing.store(missing); }

LandlockRuleset::LandlockRuleset() : fd_(-1), handledFs_(0) {}

LandlockRuleset::~LandlockRuleset() {
  if (fd_ >= 0) ::close(fd_);
}

bool LandlockRuleset::create() {
  const int abi = landlockAbiVersion();
  // A second create() on the same object fails and keeps the first ruleset.
  if (abi <= 0 || fd_ >= 0) return false;
  RulesetAttributes attributes = {0, 0, 0};
  for (const AbiRights& row : kRightsByAbi) {
    if (row.abi > abi) break;
    attributes.handledAccessFs |= row.fs;
    attributes.handledAccessNet |= row.net;
    attributes.scoped |= row.scoped;
  }
  // The whole structure is passed. Below ABI 4 and ABI 6, the network and scope fields are 0 from
  // the table, so an older kernel accepts them.
  const long fd = ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0U);
  if (fd < 0) return false;
  fd_ = static_cast<int>(fd);
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  handledFs_ = attributes.handledAccessFs;
  return true;
}

bool LandlockRuleset::allowDescriptor(int pathFd, PathAccess access) {
  struct stat st;
  if (fd_ < 0 || ::fstat(pathFd, &st) != 0) return false;
  // The kernel refuses a rule that grants a right the ruleset does not handle.
  std::uint64_t rights = rightsFor(access) & handledFs_;
  // kRead on a file, for example: ReadFile|ReadDir becomes ReadFile.
  if (!S_ISDIR(st.st_mode)) rights &= fs::kOnFiles;
  // kRemoveEmptyDirectory on a file leaves nothing. That counts as success with no rule added, so
  // the access stays denied.
  if (rights == 0) return true;
  PathBeneathAttributes rule;
  rule.allowedAccess = rights;
  rule.parentFd = pathFd;
  return ::syscall(SYS_landlock_add_rule, fd_, kRulePathBeneath, &rule, 0U) == 0;
}

bool LandlockRuleset::allow(const std::string& path, PathAccess access) {
  return allowAt(AT_FDCWD, path, access);
}

bool LandlockRuleset::allowAt(int directory, const std::string& path, PathAccess access) {
  // O_PATH needs no read permission on the target and follows symbolic links; with AT_FDCWD, a
  // relative path starts from the working directory.
  const int pathFd = ::openat(directory, path.c_str(), O_PATH | O_CLOEXEC);
  if (pathFd < 0) return false;
  const bool added = allowDescriptor(pathFd, access);
  ::close(pathFd);
  return added;
}


}  // namespace tex_base
