#ifndef ZOR_ENGINE_CAPABILITIES_H
#define ZOR_ENGINE_CAPABILITIES_H

namespace tex_base {

// Whether this process holds any capability a child could keep or regain: one in its permitted,
// inheritable or ambient set, or an identity of root (whose execve refills the permitted set from
// the bounding set). Asked in the parent; the child then drops them all.
bool processHoldsCapabilities();

// Whether execve by this process would give the new program root's capabilities (a real or
// effective user id of 0), so that the bounding set must go too.
bool processIsRoot();

// In a child that shares its parent's memory until execve: raw system calls only. Empties the
// ambient set, the bounding set (when `asRoot`: a bounding capability that cannot be dropped is
// then a failure) and the permitted, effective and inheritable sets. 0, or the errno of the step
// that failed.
int dropEveryCapability(bool asRoot);

}  // namespace tex_base

#endif
