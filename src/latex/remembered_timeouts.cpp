/*
 * Counts timeouts per text under the caller's lock: a first timeout puts the text in a set, and a
 * second moves it to the map that lookup answers from.
 */
#include "latex/remembered_timeouts.h"

namespace zorlatex {

bool RememberedTimeouts::countTimeout(const std::string& body, const ParseFailure& failure) {
  if (remembered_.count(body) != 0) return true;
  if (timedOutOnce_.count(body) == 0) {
    if (timedOutOnce_.size() >= kTimedOutOnceLimit) timedOutOnce_.clear();
    timedOutOnce_.insert(body);
    return false;
  }
  // When the map is full the text stays in the set, so each later timeout of it returns false
  // here.
  if (remembered_.size() >= kRememberedTimeoutLimit) return false;
  remembered_[body] = failure;
  timedOutOnce_.erase(body);
  return true;
}

bool RememberedTimeouts::lookup(const std::string& body, ParseFailure* failure) const {
  std::map<std::string, ParseFailure>::const_iterator found = remembered_.find(body);
  if (found == remembered_.end()) return false;
  *failure = found->second;
  return true;
}

RememberedTimeouts& rememberedTimeouts() {
  // Never destroyed: a host thread may still ask while the process exits.
  static RememberedTimeouts* const timeouts = new RememberedTimeouts();
  return *timeouts;
}

}  // namespace zorlatex
