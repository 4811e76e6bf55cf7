#ifndef ZOR_PLATFORM_HOST_SERVICES_H
#define ZOR_PLATFORM_HOST_SERVICES_H

// The installation root: KELVO_ROOT when set and non-empty, else the installed support tree
// beside the loaded library, else the tree built into the build directory.
const char* svKelvoRoot();

#endif
