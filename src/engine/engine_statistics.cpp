/*
 * Counts engine runs across the process with atomics: each EngineRunScope adds a started run,
 * stays under way for its lifetime, and raises the recorded peak.
 */
#include "engine/engine_statistics.h"

#include <atomic>

namespace tex_base {

namespace {

std::atomic<std::uint64_t> runsStarted(0);
std::atomic<int> runsUnderWay(0);
std::atomic<int> mostUnderWay(0);

}  // namespace

std::uint64_t engineRunCount() { return runsStarted.load(); }

int engineMostConcurrentRuns() { return mostUnderWay.load(); }

EngineRunScope::EngineRunScope() {
  runsStarted.fetch_add(1);
  const int now = runsUnderWay.fetch_add(1) + 1;
  int most = mostUnderWay.load();
  // compare_exchange_weak reloads `most` on failure, so the loop ends once the peak is at least
  // `now`.
  while (now > most && !mostUnderWay.compare_exchange_weak(most, now)) {
  }
}

EngineRunScope::~EngineRunScope() { runsUnderWay.fetch_sub(1); }

}  // namespace tex_base
