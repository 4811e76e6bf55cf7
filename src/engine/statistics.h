#ifndef ZOR_ENGINE_STATISTICS_H
#define ZOR_ENGINE_STATISTICS_H

#include <cstdint>

namespace tex_base {

// Process-wide counts of pdfTeX runs, for tests and measurements.
// Runs started since the process began.
std::uint64_t engineRunCount();
// The most runs that were ever under way at the same moment.
int engineMostConcurrentRuns();

// Fork servers started since the process began, and requests they served.
std::uint64_t enginePrestartCount();
std::uint64_t engineWarmRunCount();
void countPrestartedEngine();
void countWarmRun();

// Support trees staged (whole or in part) by this process since it began.
std::uint64_t supportTreeStagingCount();
void countSupportTreeStaging();

// Counts one run for as long as it lives.
class EngineRunScope {
 public:
  EngineRunScope();
  ~EngineRunScope();
  EngineRunScope(const EngineRunScope&) = delete;
  EngineRunScope& operator=(const EngineRunScope&) = delete;
};

}  // namespace tex_base

#endif
