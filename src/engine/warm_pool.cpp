#include "engine/warm_pool.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/statistics.h"

namespace tex_base {

const char kPrimedBeginning[] = "\\nofiles \\documentclass{zorarticle} \\begin{document}";

namespace {

// A document is handed over through the pipe in one write, never waiting on TeX: it must fit the
// pipe's buffer (64 KiB on Linux) with room to spare.
const std::size_t kLargestHandOver = 32 * 1024;

const std::size_t kPrimedLength = sizeof kPrimedBeginning - 1;

bool startsPrimed(const std::string& text) { return text.compare(0, kPrimedLength, kPrimedBeginning) == 0; }

bool sameKey(const WarmKey& a, const WarmKey& b) {
  return a.pdftexPath == b.pdftexPath && a.format == b.format && a.confinement == b.confinement &&
         a.timeoutMilliseconds == b.timeoutMilliseconds;
}

struct Pool {
  std::mutex mutex;
  pid_t owner = 0;
  WarmKey key;
  std::vector<std::unique_ptr<PdftexJob>> waiting;
};

Pool& pool() {
  // Never destroyed: its engines are cancelled by the support tree's exit hook, before the
  // directory they run in goes.
  static Pool* p = new Pool;
  return *p;
}

// In a process forked from the owner: the engines are the parent's children and their
// directories the parent's. Forget them without touching them, but close this copy of their
// pipes, so that it cannot keep them waiting.
void disownIfForked(Pool& p) {
  if (p.owner == ::getpid()) return;
  for (std::unique_ptr<PdftexJob>& job : p.waiting) {
    job->endFeed();
    job.release()->disown();
  }
  p.waiting.clear();
  p.owner = ::getpid();
}

pid_t currentThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool threadIsRunning(pid_t tid) { return ::syscall(SYS_tgkill, ::getpid(), tid, 0) == 0; }

// Drops the engines that can no longer serve: ended, or their thread gone (the kernel kills them).
void dropUnusable(Pool& p) {
  for (auto it = p.waiting.begin(); it != p.waiting.end();) {
    if ((*it)->hasEnded() || !threadIsRunning((*it)->starter())) {
      it = p.waiting.erase(it);
    } else {
      ++it;
    }
  }
}

void cancelAtExit() {
  Pool& p = pool();
  // At exit another thread may still hold the lock; its engines end by themselves when this
  // process's end of their pipes closes.
  std::unique_lock<std::mutex> lock(p.mutex, std::try_to_lock);
  if (!lock.owns_lock() || p.owner != ::getpid()) return;
  p.waiting.clear();
}

}  // namespace

std::string documentLines(const std::string& text) {
  if (!startsPrimed(text)) return text;
  return text.substr(0, kPrimedLength) + "\n" + text.substr(kPrimedLength) + "\n";
}

WarmKey warmKeyFor(const EngineSettings& settings, const std::string& format, Confinement confinement) {
  return WarmKey{settings.pdftexPath, format, confinement, static_cast<long long>(settings.timeout.count())};
}

std::unique_ptr<PdftexJob> takeWarmEngine(const WarmKey& key, const std::string& text) {
  if (!startsPrimed(text) || text.size() - kPrimedLength + 1 > kLargestHandOver) return nullptr;
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  disownIfForked(p);
  if (!sameKey(p.key, key)) return nullptr;
  dropUnusable(p);
  const pid_t self = currentThread();
  for (auto it = p.waiting.begin(); it != p.waiting.end(); ++it) {
    if ((*it)->starter() != self) continue;
    std::unique_ptr<PdftexJob> job = std::move(*it);
    p.waiting.erase(it);
    return job;
  }
  return nullptr;
}

bool handOver(PdftexJob& job, const std::string& text) {
  const std::string lines = documentLines(text);
  return job.feed(lines.substr(kPrimedLength + 1));
}

void replenishWarmEngines(const StagedSupportTree& tree, const EngineSettings& settings, const WarmKey& key,
                          int count) {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  disownIfForked(p);
  setBeforeSupportTreeRemoval(cancelAtExit);
  if (!sameKey(p.key, key)) {
    p.waiting.clear();
    p.key = key;
  }
  dropUnusable(p);
  while (static_cast<int>(p.waiting.size()) > count) p.waiting.pop_back();
  if (key.confinement == Confinement::kRefused) return;
  while (static_cast<int>(p.waiting.size()) < count) {
    std::unique_ptr<PdftexJob> job(new PdftexJob(tree));
    ChildOutcome failure;
    if (!job->prepare(std::string(), true) || !job->start(settings, key.format, key.confinement, true, &failure) ||
        !job->feed(std::string(kPrimedBeginning) + "\n")) {
      return;
    }
    countPrestartedEngine();
    p.waiting.push_back(std::move(job));
  }
}

void cancelWarmEngines() {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  disownIfForked(p);
  p.waiting.clear();
}

std::vector<WaitingEngine> waitingWarmEngines() {
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  disownIfForked(p);
  std::vector<WaitingEngine> engines;
  for (const std::unique_ptr<PdftexJob>& job : p.waiting) engines.push_back({job->pid(), job->directory()});
  return engines;
}

}  // namespace tex_base
