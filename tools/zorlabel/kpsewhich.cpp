/*
 * Runs the kpsewhich program found on PATH with an optional --format and one name, and returns the
 * first line it prints. Any failure gives an empty string. The child's output comes back through a
 * pipe read to end of file, and its error output goes to /dev/null.
 */
#include "kpsewhich.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace zorlabel {

namespace {

// Paths are short; anything longer is not an answer we can use.
constexpr std::size_t kMaxAnswer = 64 * 1024;

}  // namespace

std::string kpsewhich(const std::string& name, const std::string& format) {
  // A leading '-' would be read as an option, and an embedded NUL would cut the argument short.
  if (name.empty() || name[0] == '-' || name.find('\0') != std::string::npos) return {};
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child the write end becomes standard output first, and only then are both original ends
  // closed.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::string formatOption = "--format=" + format;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("kpsewhich"));
  if (!format.empty()) argv.push_back(&formatOption[0]);
  std::string nameCopy = name;
  argv.push_back(&nameCopy[0]);
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "kpsewhich", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string answer;
  if (spawned == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // Reading goes on past the limit so the child is not left blocked on a full pipe; at most
      // the limit plus one buffer is kept.
      if (answer.size() < kMaxAnswer) answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(pipeEnds[0]);
  if (spawned != 0) return {};
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A non-zero exit or a death by signal counts as no answer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const std::size_t newline = answer.find('\n');
  if (newline != std::string::npos) answer.resize(newline);
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

}  // namespace zorlabel
