#ifndef ZORLABEL_COMMANDS_H
#define ZORLABEL_COMMANDS_H

// The tool's commands. Each prints one JSON object on standard output and returns the exit
// status: 0 done, 1 failure, 2 usage error.

#include <string>

#include "options.h"

namespace zorlabel {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int runCommand(const Options& options);

// Prints "zorlabel: MESSAGE" on standard error and returns `status`.
int fail(int status, const std::string& message);

}  // namespace zorlabel

#endif
