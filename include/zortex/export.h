#ifndef ZORTEX_EXPORT_H
#define ZORTEX_EXPORT_H

// The library is built with hidden visibility; only what carries ZOR_API is part of its ABI.
#if defined(__GNUC__)
#define ZOR_API __attribute__((visibility("default")))
#else
#define ZOR_API
#endif

#endif
