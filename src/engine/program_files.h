#ifndef ZOR_ENGINE_PROGRAM_FILES_H
#define ZOR_ENGINE_PROGRAM_FILES_H

#include <string>
#include <vector>

namespace tex_base {

// What the kernel and the dynamic loader open to start a program: the program, its ELF
// interpreter (empty for a static program) and the shared libraries the loader maps, as absolute
// paths. A confined child may open these and nothing else of the system.
struct ProgramStartFiles {
  std::string program;
  std::string interpreter;
  std::vector<std::string> libraries;
};

// The start files of `program`, found once per program and process: the interpreter from the
// program's ELF header, the libraries by asking that interpreter to list them (`--list`, which
// maps but never runs the program) in an empty environment, as the child's will be. False when
// the program is not a readable ELF executable or the loader cannot resolve its libraries.
bool programStartFiles(const std::string& program, ProgramStartFiles* files);

// Forgets what was found for `program`, so that the next call looks again (after the program
// could not be started: it may have been replaced, or its libraries moved).
void forgetProgramStartFiles(const std::string& program);

// The PT_INTERP path of the ELF file open as `fd`: true with an empty path for a program without
// one, false when the file is not a 64-bit little-endian ELF file or its headers are damaged.
bool readElfInterpreter(int fd, std::string* interpreter);

// The absolute paths in the dynamic loader's listing ("name => /path (0x...)" and "/path
// (0x...)" lines); false when a library is listed as not found.
bool parseLoaderListing(const std::string& listing, std::vector<std::string>* paths);

}  // namespace tex_base

#endif
