/*
 * Keeps process-wide atomic counts of pdfTeX runs, fork-server starts, warm runs and support-tree
 * stagings; each EngineRunScope counts one run for its lifetime and raises the recorded peak of
 * concurrent runs.
 */
#include "engine/statistics.h"

#include <atomic>

namespace tex_base {

namespace {

std::atomic<std::uint64_t> runsStarted(0);
std::atomic<int> runsUnderWay(0);
std::atomic<int> mostUnderWay(0);
std::atomic<std::uint64_t> prestarted(0);
std::atomic<std::uint64_t> warmRuns(0);
std::atomic<std::uint64_t> stagings(0);

}  // namespace

std::uint64_t engineRunCount() { return runsStarted.load(); }

int engineMostConcurrentRuns() { return mostUnderWay.load(); }

std::uint64_t enginePrestartCount() { return prestarted.load(); }

std::uint64_t engineWarmRunCount() { return warmRuns.load(); }

void countPrestartedEngine() { prestarted.fetch_add(1); }

void countWarmRun() { warmRuns.fetch_add(1); }

std::uint64_t supportTreeStagingCount() { return stagings.load(); }

void countSupportTreeStaging() { stagings.fetch_add(1); }

EngineRunScope::EngineRunScope() {
  runsStarted.fetch_add(1);
  const int now = runsUnderWay.fetch_add(1) + 1;
  int most = mostUnderWay.load();
  // Raises the peak only while this run's count exceeds it; a failed exchange reloads `most`, so a
  // higher peak stored by another thread ends the loop (now 3, most 2: stores 3).
  while (now > most && !mostUnderWay.compare_exchange_weak(most, now)) {
  }
}

// Lowers only the current count; the peak and started total stay.
EngineRunScope::~EngineRunScope() { runsUnderWay.fetch_sub(1); }

}  // namespace tex_base
