#ifndef ZOR_LATEX_REMEMBERED_TIMEOUTS_H
#define ZOR_LATEX_REMEMBERED_TIMEOUTS_H

#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "zorlatex/latex_parser.h"

namespace zorlatex {

// Texts that ran into the timeout twice. A first timeout may pass (a machine under load), so it
// is only counted; a second one is remembered for the life of the process, apart from the DVI
// cache and its clearing, so that one looping label cannot take the engine again and again.
// Every use happens under dviCacheMutex.
class RememberedTimeouts {
 public:
  // Counts a timeout of `body`. True when it was the second: the text is remembered from now on.
  bool countTimeout(const std::string& body, const ParseFailure& failure);
  // True with the remembered failure when `body` ran into the timeout twice.
  bool lookup(const std::string& body, ParseFailure* failure) const;
  std::size_t size() const { return remembered_.size(); }

 private:
  std::set<std::string> timedOutOnce_;
  std::map<std::string, ParseFailure> remembered_;
};

// Each timeout costs the engine's whole time limit, so these bounds are reached only after hours
// of looping labels. Past the first the counts start again; past the second no more texts are
// remembered.
constexpr std::size_t kTimedOutOnceLimit = 10000;
constexpr std::size_t kRememberedTimeoutLimit = 10000;

// The process's remembered timeouts. Call with dviCacheMutex held.
RememberedTimeouts& rememberedTimeouts();

}  // namespace zorlatex

#endif
