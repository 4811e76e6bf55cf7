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

// Prints "zorlabel: MESSAGE" on standard error and the JSON object of a failure on standard
// output ({"command": ..., "error": MESSAGE, "status": STATUS}), and returns `status`. A command
// calls it instead of printing its own object, never after.
int fail(int status, const std::string& message);
// The same, with the failure's kind ({"command", "error", "kind", "status"}), as the LaTeX
// commands report why a label could not be typeset ("TeXError", "Timeout", ...).
int fail(int status, const std::string& message, const std::string& kind);

// The command named in the JSON of later failures (empty: null). runCommand sets it; main sets
// it for usage errors found before a command runs.
void setErrorCommand(const std::string& command);

}  // namespace zorlabel

#endif
