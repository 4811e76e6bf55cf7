#ifndef ZORLATEX_TEX_SERVER_H
#define ZORLATEX_TEX_SERVER_H

#include "zortex/export.h"

namespace zorlatex {

// Starts the TeX fork server now rather than on the first label, and waits until it is ready
// (a few hundred milliseconds: pdfTeX loads the format, the label class and the fonts labels
// use). The server is one idle pdfTeX process of this process, about 36 MB resident, using no
// CPU while it waits; it ends with this process. True when labels will be served by it; false
// when they will run pdfTeX cold (ZOR_TEX_WARM=0, or no server can run here). Safe to call from
// any thread, any number of times.
ZOR_API bool startTeXServer();

}  // namespace zorlatex

#endif
