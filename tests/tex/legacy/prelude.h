#ifndef ZOR_TEX_LEGACY_PRELUDE_H
#define ZOR_TEX_LEGACY_PRELUDE_H

// The interpreter as it was before the walk and its passes became types, kept only as the
// reference of the differential test. It lives in a namespace of its own and sees the public
// types (collaborators, records, enumerations) of the library it is compared with.

#include "zortex/zortex.h"

namespace zortex_legacy {
using namespace ::zortex;
}  // namespace zortex_legacy

#endif
