#include "engine/capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tex_base {

namespace {

// The kernel's capability numbers fit 64 bits; the bounding set is walked up to that, and a
// number the kernel does not know answers EINVAL.
const int kCapabilityNumbers = 64;

struct CapabilitySets {
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
};

bool readCapabilities(CapabilitySets* sets) {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, sets->data) == 0;
}

}  // namespace

bool processIsRoot() { return ::getuid() == 0 || ::geteuid() == 0; }

bool processHoldsCapabilities() {
  if (processIsRoot()) return true;
  CapabilitySets sets = {};
  // Unknown: assume there is something to drop; dropping nothing costs nothing.
  if (!readCapabilities(&sets)) return true;
  for (const __user_cap_data_struct& word : sets.data) {
    if (word.permitted != 0 || word.effective != 0 || word.inheritable != 0) return true;
  }
  for (int capability = 0; capability < kCapabilityNumbers; ++capability) {
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) == 1) return true;
  }
  return false;
}

__attribute__((no_sanitize("address", "undefined", "thread"))) int dropEveryCapability(bool asRoot) {
  // Kernels before 4.3 have no ambient set; there is then nothing to clear.
  if (::syscall(SYS_prctl, PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0UL, 0UL, 0UL) != 0 && errno != EINVAL) {
    return errno;
  }
  // While CAP_SETPCAP is still held.
  for (int capability = 0; capability < kCapabilityNumbers; ++capability) {
    if (::syscall(SYS_prctl, PR_CAPBSET_DROP, static_cast<unsigned long>(capability), 0UL, 0UL, 0UL) == 0) continue;
    if (errno == EINVAL) break;
    // Without CAP_SETPCAP the bounding set stays; only root's execve would draw on it.
    if (asRoot) return errno;
    break;
  }
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  // Field by field: no call into the C library's memset from here.
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3];
  for (__user_cap_data_struct& word : none) {
    word.effective = 0;
    word.permitted = 0;
    word.inheritable = 0;
  }
  if (::syscall(SYS_capset, &header, none) != 0) return errno;
  return 0;
}

}  // namespace tex_base
