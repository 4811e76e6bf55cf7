#ifndef ZORTEX_ZORTEX_H
#define ZORTEX_ZORTEX_H

// Umbrella header of the markup label interpreter.
#include "zortex/collaborators.h"
#include "zortex/package.h"
#include "zortex/parser.h"
#include "zortex/problem.h"
#include "zortex/types.h"
#include "zortex/version.h"

#endif
