#ifndef ZORTEX_VERSION_H
#define ZORTEX_VERSION_H

#include "zortex/export.h"

extern "C" {
// Version of the loaded library, e.g. "0.1.0".
ZOR_API extern const char* const zorgraphics_util_version;
// Date the library was built, "YYYY-MM-DD" (honours SOURCE_DATE_EPOCH).
ZOR_API extern const char* const zorgraphics_util_build_date;
}

#endif
