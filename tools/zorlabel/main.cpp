// zorlabel: measures and draws markup labels with libzorgraphics_util, real fonts and cairo.

#include <cstdio>
#include <string>

#include <zortex/version.h>

#include "commands.h"
#include "options.h"

int main(int argc, char** argv) {
  zorlabel::Options options;
  std::string error;
  if (!zorlabel::parseOptions(argc, argv, options, error)) {
    // options.command holds whatever command word came before the failing argument, possibly none,
    // and is handed on before fail reports the message under the usage exit code.
    zorlabel::setErrorCommand(options.command);
    zorlabel::fail(zorlabel::kExitUsage, error);
    std::fputs("try zorlabel --help\n", stderr);
    return zorlabel::kExitUsage;
  }
  // --help is checked before --version and before any command, so it wins over both and no command
  // runs.
  if (options.help) {
    std::fputs(zorlabel::usageText(), stdout);
    return zorlabel::kExitOk;
  }
  if (options.version) {
    std::printf("zorlabel with libzorgraphics_util %s (%s)\n", zorgraphics_util_version,
                zorgraphics_util_build_date);
    return zorlabel::kExitOk;
  }
  return zorlabel::runCommand(options);
}
