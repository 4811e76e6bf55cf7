/*
 * Finds, and remembers for the life of the process, the files a program needs to start. It reads
 * the program's ELF header for its PT_INTERP path, then runs that interpreter with --list on the
 * program as a confined child and parses the output into absolute library paths. programStartFiles
 * holds one mutex across the whole lookup, child run included, so callers asking about a new
 * program wait for each other. Only successes are stored, and forgetProgramStartFiles drops an
 * entry so the next call looks again.
 */
#include "engine/program_files.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/child_process.h"

namespace tex_base {

namespace {

// Program headers beyond this many are not a program we run.
const unsigned kMostProgramHeaders = 256;
// An interpreter path longer than this is not one.
const std::size_t kLongestInterpreterPath = 4096;
const std::size_t kLongestListing = 1 << 16;

// Loops because pread may return fewer bytes than asked; end of file (0) or an error fails the
// read rather than leave part of the buffer unfilled.
bool readExactly(int fd, void* into, std::size_t length, off_t offset) {
  char* bytes = static_cast<char*>(into);
  while (length > 0) {
    const ssize_t got = ::pread(fd, bytes, length, offset);
    if (got <= 0) return false;
    bytes += got;
    length -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

// Cuts the load address off a listed path, so "/lib/libc.so.6 (0x1000)" becomes "/lib/libc.so.6";
// a line without " (0x" comes back whole.
std::string withoutAddress(const std::string& text) {
  const std::string::size_type address = text.find(" (0x");
  return address == std::string::npos ? text : text.substr(0, address);
}

bool listLibraries(const std::string& program, const std::string& interpreter, std::vector<std::string>* paths) {
  ChildSetup setup;
  setup.program = interpreter;
  setup.arguments = {interpreter, "--list", program};
  setup.standardOutputToDiagnostics = true;
  ChildLimits limits;
  limits.wallClock = std::chrono::milliseconds(10000);
  limits.addressSpaceBytes = 1ull << 30;
  limits.fileSizeBytes = 0;
  limits.cpuSeconds = 10;
  limits.openFiles = 64;
  const ChildOutcome outcome = runConfinedChild(setup, limits, kLongestListing);
  // A host that reaps every child may leave no status on an older kernel: then the listing
  // itself, complete and without a missing library, is what counts.
  const bool exited = outcome.ending == ChildOutcome::Ending::kExited && outcome.exitStatus == 0;
  // A lost status counts only when output arrived, and that output must still parse with no "not
  // found" entry and name at least one path.
  const bool lost = outcome.ending == ChildOutcome::Ending::kLost && !outcome.diagnostics.empty();
  if (!exited && !lost) return false;
  return parseLoaderListing(outcome.diagnostics, paths) && !paths->empty();
}

// The descriptor is closed before any child runs. A program without PT_INTERP succeeds with an
// empty interpreter and no libraries.
bool findStartFiles(const std::string& program, ProgramStartFiles* files) {
  const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string interpreter;
  const bool isElf = readElfInterpreter(fd, &interpreter);
  ::close(fd);
  if (!isElf) return false;
  files->program = program;
  files->interpreter = interpreter;
  files->libraries.clear();
  if (interpreter.empty()) return true;
  std::vector<std::string> listed;
  if (!listLibraries(program, interpreter, &listed)) return false;
  // The listing names the interpreter itself, so it is dropped here to keep it only in
  // files->interpreter.
  for (const std::string& path : listed) {
    if (path != interpreter) files->libraries.push_back(path);
  }
  return true;
}

}  // namespace

bool readElfInterpreter(int fd, std::string* interpreter) {
  Elf64_Ehdr header;
  if (!readExactly(fd, &header, sizeof header, 0)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB) {
    return false;
  }
  // An entry size equal to Elf64_Phdr lets each header be read straight into the struct; the cap
  // of 256 bounds the loop.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > kMostProgramHeaders) return false;
  interpreter->clear();
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program;
    const Elf64_Off at = header.e_phoff + static_cast<Elf64_Off>(i) * sizeof program;
    // Rejects an offset that wrapped past 2^64 (it comes out below e_phoff) or that would turn
    // negative as an off_t.
    if (at < header.e_phoff || at > static_cast<Elf64_Off>(INT64_MAX)) return false;
    if (!readExactly(fd, &program, sizeof program, static_cast<off_t>(at))) return false;
    if (program.p_type != PT_INTERP) continue;
    // At least 2 bytes: one path character and the NUL, as in "/x" stored in 3 bytes. Only the
    // first PT_INTERP entry is ever read.
    if (program.p_filesz < 2 || program.p_filesz > kLongestInterpreterPath ||
        program.p_offset > static_cast<Elf64_Off>(INT64_MAX)) {
      return false;
    }
    std::string path(static_cast<std::size_t>(program.p_filesz), '\0');
    if (!readExactly(fd, &path[0], path.size(), static_cast<off_t>(program.p_offset))) return false;
    // Stored with its terminating NUL, and nothing else may be one.
    if (path.back() != '\0') return false;
    path.pop_back();
    if (path.find('\0') != std::string::npos || path[0] != '/') return false;
    *interpreter = path;
    return true;
  }
  return true;
}

// Example: "\tlibc.so.6 => /lib/libc.so.6 (0x1000)" yields "/lib/libc.so.6", while
// "\tlinux-vdso.so.1 (0x1000)" is skipped as not absolute. On false, `paths` keeps whatever was
// added before the "not found" line.
bool parseLoaderListing(const std::string& listing, std::vector<std::string>* paths) {
  paths->clear();
  std::string::size_type start = 0;
  while (start < listing.size()) {
    std::string::size_type end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    // With no final newline, start passes the end and the loop stops.
    start = end + 1;
    const std::string::size_type first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line.erase(0, first);
    const std::string::size_type arrow = line.find(" => ");
    std::string path = withoutAddress(arrow == std::string::npos ? line : line.substr(arrow + 4));
    if (path == "not found") return false;
    // The vDSO and anything else without a file has no path.
    if (path.empty() || path[0] != '/') continue;
    paths->push_back(path);
  }
  return true;
}

namespace {

struct KnownStartFiles {
  std::mutex mutex;
  std::map<std::string, ProgramStartFiles> programs;
};

KnownStartFiles& knownStartFiles() {
  // Never destroyed: usable while the process exits.
  static KnownStartFiles* known = new KnownStartFiles;
  return *known;
}

}  // namespace

void forgetProgramStartFiles(const std::string& program) {
  KnownStartFiles& k = knownStartFiles();
  std::lock_guard<std::mutex> lock(k.mutex);
  k.programs.erase(program);
}

// On a miss, a failing findStartFiles may already have set parts of *files; nothing is stored
// then, so the next call runs the loader again.
bool programStartFiles(const std::string& program, ProgramStartFiles* files) {
  KnownStartFiles& k = knownStartFiles();
  std::lock_guard<std::mutex> lock(k.mutex);
  std::map<std::string, ProgramStartFiles>* known = &k.programs;
  const auto found = known->find(program);
  if (found != known->end()) {
    *files = found->second;
    return true;
  }
  if (!findStartFiles(program, files)) return false;
  known->emplace(program, *files);
  return true;
}

}  // namespace tex_base
